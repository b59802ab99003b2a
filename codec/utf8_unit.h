// One UTF-8 character read strictly, and one UTF-16 unit written, shared by
// the UTF-8 checks, the step functions and the fused conversions. Internal
// to codec/.
#pragma once

#include <cstddef>

namespace kelvanis {

// What starts at a position of UTF-8 text.
struct Utf8Char {
  size_t size;  // bytes taken: the sequence, or its maximal ill-formed part
  bool well_formed;
  char32_t code_point;  // the character when well_formed, else U+FFFD
};

// Reads the character that starts at `in`, of which `left` (at least 1)
// bytes remain. A sequence is well-formed when its lead byte is 0x00-0x7F,
// 0xC2-0xDF, 0xE0-0xEF or 0xF0-0xF4, its continuation bytes are 0x80-0xBF,
// and it is neither overlong, nor a surrogate, nor past U+10FFFF. Otherwise
// it takes the lead and the continuation bytes that fit so far (one byte for
// a byte that starts no sequence), so no byte of the next character is ever
// taken in. Never reads past `left` bytes.
inline Utf8Char ReadUtf8Char(const unsigned char* in, size_t left) {
  constexpr char32_t kReplacement = 0xFFFD;
  const unsigned char lead = in[0];
  if (lead < 0x80) return {1, true, lead};
  // The length of the sequence and the range of its second byte, which
  // rules out overlong forms, surrogates and code points past U+10FFFF.
  size_t length;
  unsigned char low = 0x80, high = 0xBF;
  char32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false, kReplacement};
  }
  const size_t present = length < left ? length : left;
  if (present > 1 && (in[1] < low || in[1] > high)) return {1, false, kReplacement};
  for (size_t k = 1; k < present; ++k) {
    if (in[k] < 0x80 || in[k] > 0xBF) return {k, false, kReplacement};
    code = code << 6 | (in[k] & 0x3Fu);
  }
  if (present != length) return {present, false, kReplacement};  // cut off
  return {length, true, code};
}

// The number of UTF-8 bytes of `unit`: 1, 2 or 3.
inline size_t Utf8EncodedSize(char16_t unit) {
  if (unit < 0x80) return 1;
  return unit < 0x800 ? 2 : 3;
}

// Writes `unit` as 1, 2 or 3 bytes at `out`; returns the number written.
// A surrogate is written like any other unit.
inline size_t EncodeUtf8Unit(char16_t unit, char* out) {
  if (unit < 0x80) {
    out[0] = static_cast<char>(unit);
    return 1;
  }
  if (unit < 0x800) {
    out[0] = static_cast<char>(0xC0 | unit >> 6);
    out[1] = static_cast<char>(0x80 | (unit & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | unit >> 12);
  out[1] = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (unit & 0x3F));
  return 3;
}

}  // namespace kelvanis
