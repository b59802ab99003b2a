/*
 * Keeps a derived text with a sorted list of pieces. Each piece pairs a start offset in text_ with
 * the source offset it came from, and SourceOf and SourceRange search that list to map positions
 * back. An InPlace text maps every position to itself.
 */
#include "search/mapped_text.h"

#include <algorithm>

namespace kelvanis {

MappedText MappedText::InPlace(std::string text) {
  MappedText mapped(text.size());
  mapped.text_ = std::move(text);
  mapped.in_place_ = true;
  return mapped;
}

void MappedText::Append(std::string_view text, size_t source_begin) {
  // Appends from the same source offset extend the last piece. If the last piece got no bytes, its
  // source is replaced instead, which keeps piece starts strictly increasing for upper_bound.
  if (!pieces_.empty() && pieces_.back().second == source_begin) {
    // more text from the same place: the piece grows
  } else if (!pieces_.empty() && pieces_.back().first == text_.size()) {
    pieces_.back().second = source_begin;  // the previous piece had no text
  } else {
    pieces_.emplace_back(text_.size(), source_begin);
  }
  text_ += text;
}

size_t MappedText::SourceOf(size_t at) const {
  if (in_place_) return at;
  // Finds the last piece starting at or before `at`; a position before every piece maps to 0.
  auto after = std::upper_bound(pieces_.begin(), pieces_.end(), std::make_pair(at, ~size_t{0}));
  return after == pieces_.begin() ? 0 : std::prev(after)->second;
}

std::pair<size_t, size_t> MappedText::SourceRange(size_t begin, size_t end) const {
  // std::max turns a reversed range into an empty one.
  if (in_place_) return {begin, std::max(begin, end)};
  if (end <= begin) return {SourceOf(begin), SourceOf(begin)};
  auto after =
      std::upper_bound(pieces_.begin(), pieces_.end(), std::make_pair(end - 1, ~size_t{0}));
  // The source end is the start of the piece after the one holding end - 1, or the whole source
  // size for the last piece. For example, with pieces (0,0) and (3,2) and a source size of 5, the
  // range [0,3) maps to [0,2).
  size_t source_end = after == pieces_.end() ? source_size_ : after->second;
  return {SourceOf(begin), std::max(source_end, SourceOf(begin))};
}

}  // namespace kelvanis
