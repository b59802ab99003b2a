// Where the words of a query occur in a text, for showing it with the
// matches marked.
//
// A match is found in the text's folded form, in its reading and in the
// loose form of either, and marked on the characters it came from: a match
// of とうきょう marks 東京.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "search/query.h"
#include "search/reading.h"

namespace kelvanis {

// A text cut into pieces that alternate between unmarked and marked,
// starting with an unmarked one (which may be empty).
using MarkedText = std::vector<std::string>;

// All of `text`, with every match of `words` marked.
MarkedText MarkAll(std::string_view text, const std::vector<QueryWord>& words, Reader& reader);

// An excerpt of `text` of at most `length` characters that starts a little
// before its first match (or at its start without one), with the matches in
// it marked. "…" stands for what was left out at either end.
MarkedText MarkExcerpt(std::string_view text, const std::vector<QueryWord>& words, Reader& reader,
                       size_t length);

}  // namespace kelvanis
