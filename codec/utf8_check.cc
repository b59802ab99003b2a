/*
 * Checks and repairs UTF-8 with the same strict reader as the decoder: IsValidUtf8 stops at the
 * first ill-formed part, and ValidUtf8 copies each well-formed character and turns each ill-formed
 * part, and each NUL byte, into one U+FFFD.
 */
#include "codec/utf8_check.h"

#include "codec/utf8_unit.h"

namespace kelvanis {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// ReadUtf8Sequence on the `left` (at least 1) bytes at `in`.
inline Utf8Sequence ReadSequence(const unsigned char* in, size_t left) {
  const Utf8Char c = ReadUtf8Char(in, left);
  return {c.size, c.well_formed};
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

Utf8Sequence ReadUtf8Sequence(std::string_view text) {
  return ReadSequence(Bytes(text), text.size());
}

bool IsValidUtf8(std::string_view text) {
  const unsigned char* in = Bytes(text);
  size_t i = 0;
  while (i < text.size()) {
    const Utf8Sequence sequence = ReadSequence(in + i, text.size() - i);
    if (!sequence.well_formed) return false;
    i += sequence.size;
  }
  return true;
}

std::string ValidUtf8(std::string_view text) {
  const unsigned char* in = Bytes(text);
  std::string out;
  // This is only a hint, since each replaced byte grows to three bytes.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const Utf8Sequence sequence = ReadSequence(in + i, text.size() - i);
    // A NUL is well-formed but still replaced, so "a\0b" comes out as a, U+FFFD, b.
    if (sequence.well_formed && in[i] != 0) {
      out.append(text.substr(i, sequence.size));
    } else {
      out += kReplacement;  // one for the NUL or the maximal ill-formed part
    }
    i += sequence.size;
  }
  return out;
}

}  // namespace kelvanis
