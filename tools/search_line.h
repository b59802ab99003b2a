// A search hit as kelvanis-db prints it: the entry's fields named by the
// table's columns, as list and export name them, then what the search adds.
#pragma once

#include <string>

#include "search/search_index.h"
#include "tools/entry_text.h"

namespace kelvanis {

// {"id":…,"title":…,"des":…,"keywd":…,"edate":…,"rout":…,
//  "matched":["title","des"],"rank":0,"score":4712,
//  "marked":{"title":[…],"des":[…],…}}
// "matched" names the columns where a word occurs; "rank" and "score" are
// the search's (search/hit_json.h); each "marked" array holds the pieces of
// a MarkedText (unmarked, marked, …), "des" an excerpt.
std::string SearchLine(const SearchHit& hit);

// The hit's fields for the readable listing.
ShownEntry ShownFromHit(const SearchHit& hit);

}  // namespace kelvanis
