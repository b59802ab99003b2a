// The words of a search query and the forms in which each is looked for.
//
// The query is folded (search/fold.h) and split at white space (ASCII and
// ideographic spaces, which fold to ASCII) and control characters; a word
// that occurs twice counts once. Each word is looked for as folded; a word of
// Latin letters is also looked for as the hiragana of each of its romaji
// readings (search/romaji.h), and as the loose form of that hiragana (long
// vowels dropped, small vowels as large) when it keeps two characters or
// more, which meets the loose readings of the index.
//
// The last word is the one being typed: when it ends in letters that only
// begin a kana ("nihong", "setsuz", "kaihat"), its kana forms are what was
// typed in full followed by one of the kana those letters can start
// (にほん + が ぎ ぐ げ ご ...), matched in one pass by FindForm. Such a form
// needs some kana before the half-typed syllable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "search/romaji.h"

namespace kelvanis {

struct QueryForm {
  std::string text;
  // When not empty, `text` counts only where one of these follows it.
  std::vector<std::string> next;

  bool operator==(const QueryForm&) const = default;
};

struct QueryWord {
  std::string typed;             // as in the query, unfolded
  std::vector<QueryForm> forms;  // distinct, the folded word first
};

// The words of UTF-8 `query`, in query order; none for an empty or
// white-space-only query.
std::vector<QueryWord> ParseQuery(std::string_view query, const Romaji& romaji);

// The first match of `form` in `text` at or after `from`: its position and
// length (the form and the kana that follows it); position npos when none.
std::pair<size_t, size_t> FindForm(std::string_view text, const QueryForm& form, size_t from = 0);

}  // namespace kelvanis
