// Finding a run of bytes in text, the innermost loop of every search.
//
// FindBytes gives what memmem gives, without its setup on each call and
// sixteen positions at a time where the processor allows: a position is
// looked at closely only where the first and the last byte of the needle
// both fit, which in UTF-8 Japanese text is rare.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvanis {

// The position of the first occurrence of `needle` in `text` at or after
// `from`; npos when there is none. An empty needle is found at `from` (when
// `from` is within the text).
size_t FindBytes(std::string_view text, std::string_view needle, size_t from = 0);

}  // namespace kelvanis
