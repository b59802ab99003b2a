// Text derived from a source text, with the way back to it.
//
// A MappedText is built piece by piece: each piece of derived text comes
// from one range of the source, so a match found in the derived text can be
// marked in the source. Pieces are appended in source order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanis {

class MappedText {
 public:
  explicit MappedText(size_t source_size = 0) : source_size_(source_size) {}

  // Derived text whose every byte sits where it sat in the source.
  static MappedText InPlace(std::string text);

  // Appends `text`, derived from the source bytes starting at
  // `source_begin`. A piece without text still marks where a source range
  // starts.
  void Append(std::string_view text, size_t source_begin);

  const std::string& text() const { return text_; }

  // The source range that the derived bytes [begin, end) come from: from the
  // start of the piece holding `begin` to the end of the piece holding
  // end - 1.
  std::pair<size_t, size_t> SourceRange(size_t begin, size_t end) const;

  // The source position of derived position `at` (the start of its piece).
  size_t SourceOf(size_t at) const;

 private:
  std::string text_;
  std::vector<std::pair<size_t, size_t>> pieces_;  // (derived start, source start)
  size_t source_size_;
  bool in_place_ = false;
};

}  // namespace kelvanis
