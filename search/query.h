// The words of a search query and the forms in which each is looked for.
//
// The query is folded (search/fold.h) and split at white space (ASCII and
// ideographic spaces, which fold to ASCII) and control characters; a word
// that occurs twice counts once. Each word is looked for as folded; a word of
// Latin letters is also looked for as the hiragana its romaji spells, and as
// the loose form of that hiragana (long vowels dropped) when it keeps two
// characters or more, which meets the loose readings of the index.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "search/romaji.h"

namespace kelvanis {

struct QueryWord {
  std::vector<std::string> forms;  // distinct, the folded word first
};

// The words of UTF-8 `query`, in query order; none for an empty or
// white-space-only query.
std::vector<QueryWord> ParseQuery(std::string_view query, Romaji& romaji);

}  // namespace kelvanis
