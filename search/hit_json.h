// Search results as JSON, the same for the local service and kelvanis-db.
#pragma once

#include <string>

#include "search/search_index.h"

namespace kelvanis {

// One hit as a one-line JSON object:
//   {"id":3,"title":"…","desc":"…","keywd":"…","edate":"…","rout":"…",
//    "matched":["title","keywd"],"rank":0,"score":4712,
//    "marked":{"title":[…],"desc":[…],"keywd":[…],"rout":[…]}}
// "matched" names the fields where a word occurs; each "marked" array holds
// the pieces of a MarkedText (unmarked, marked, unmarked, …), "desc" an
// excerpt. "rank" is 0 with every word in the title, 1 with every word in
// the title or the keywords, 2 otherwise; "score" is how well the hit
// matches (search/relevance.h), by which hits are ordered.
std::string HitJson(const SearchHit& hit);

// A whole result: {"count":N,"results":[hits…]}, with "stale":true added
// when the database could not be checked for changes (SearchResult::stale)
// and "error":"…" when no search could be made.
std::string ResultJson(const SearchResult& result);

}  // namespace kelvanis
