/*
 * Searches with a first-and-last-byte filter. A single-byte needle goes to memchr. Longer needles
 * test candidate starts sixteen at a time with SSE2 when it is available, then test the remaining
 * starts one by one. Only where both end bytes match is the middle compared with memcmp.
 */
#include "search/find_bytes.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvanis {

size_t FindBytes(std::string_view text, std::string_view needle, size_t from) {
  constexpr size_t npos = std::string_view::npos;
  const size_t size = needle.size();
  // Written as size > text.size() - from so that from + size cannot overflow; an empty needle at
  // from == text.size() still returns from.
  if (from > text.size() || size > text.size() - from) return npos;
  if (size == 0) return from;
  const char* const data = text.data();
  if (size == 1) {
    const void* found = std::memchr(data + from, needle[0], text.size() - from);
    return found ? static_cast<size_t>(static_cast<const char*>(found) - data) : npos;
  }
  const char first = needle.front();
  const char last = needle.back();
  // Candidate starts are [from, end).
  const size_t end = text.size() - size + 1;
  size_t at = from;
#if defined(__SSE2__)
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i lasts = _mm_set1_epi8(last);
  // Both loads stay within the text: the second reads up to
  // at + size - 1 + 15 < end + size - 1 = text.size().
  for (; at + 16 <= end; at += 16) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + size - 1));
    // Bit k of mask is set when position at + k has both the first and the last byte.
    // __builtin_ctz takes the lowest set bit and mask &= mask - 1 clears it, so candidates are
    // tried left to right.
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(starts, firsts), _mm_cmpeq_epi8(ends, lasts))));
    while (mask != 0) {
      const size_t candidate = at + static_cast<size_t>(__builtin_ctz(mask));
      // size - 2 is zero for a two-byte needle, whose first and last bytes are already the whole
      // needle.
      if (std::memcmp(data + candidate + 1, needle.data() + 1, size - 2) == 0) return candidate;
      mask &= mask - 1;
    }
  }
#endif
  // The starts left after the vector loop, or every start when SSE2 is not available.
  for (; at < end; ++at) {
    if (data[at] == first && data[at + size - 1] == last &&
        std::memcmp(data + at + 1, needle.data() + 1, size - 2) == 0) {
      return at;
    }
  }
  return npos;
}

}  // namespace kelvanis
