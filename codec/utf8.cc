// The UTF-8 side of the conversions: the strict decoder and the unit-by-unit
// encoder.
#include <string>
#include <string_view>

#include "codec/sjis.h"
#include "codec/utf8_unit.h"

namespace kelvanis {

// Each step takes one character or one malformed part from ReadUtf8Char, so a malformed part costs
// exactly one U+FFFD unit; the counting pass and the writing pass walk the bytes the same way and
// so agree on the number of units.
size_t DecodeUtf8(char16_t* dst, const char* src, size_t size, bool count_only) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(src);
  size_t units = 0;
  size_t i = 0;
  while (i < size) {
    const Utf8Char c = ReadUtf8Char(in + i, size - i);
    i += c.size;
    if (c.code_point < 0x10000) {
      if (!count_only) dst[units] = static_cast<char16_t>(c.code_point);
      ++units;
      continue;
    }
    if (!count_only) {
      // U+1F600 gives offset 0xF600, so the pair is 0xD800 | 0x3D = 0xD83D and 0xDC00 | 0x200 =
      // 0xDE00.
      const char32_t offset = c.code_point - 0x10000;
      dst[units] = static_cast<char16_t>(0xD800 | offset >> 10);
      dst[units + 1] = static_cast<char16_t>(0xDC00 | (offset & 0x3FF));
    }
    units += 2;
  }
  if (!count_only) dst[units] = 0;
  return units;
}

size_t EncodeUtf8(char* dst, const char16_t* src, size_t size, bool count_only) {
  size_t bytes = 0;
  if (count_only) {
    for (size_t i = 0; i < size; ++i) bytes += Utf8EncodedSize(src[i]);
    return bytes;
  }
  for (size_t i = 0; i < size; ++i) bytes += EncodeUtf8Unit(src[i], dst + bytes);
  dst[bytes] = '\0';
  return bytes;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  // The text is cut at the first NUL; with none, find gives npos and the whole view is kept.
  utf8 = utf8.substr(0, utf8.find('\0'));
  // The string is sized by a counting pass, and the writing pass puts its terminating zero on the
  // string's own terminator at out[size()].
  std::u16string out(DecodeUtf8(nullptr, utf8.data(), utf8.size(), true), u'\0');
  DecodeUtf8(out.data(), utf8.data(), utf8.size(), false);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  utf16 = utf16.substr(0, utf16.find(u'\0'));
  std::string out(EncodeUtf8(nullptr, utf16.data(), utf16.size(), true), '\0');
  EncodeUtf8(out.data(), utf16.data(), utf16.size(), false);
  return out;
}

}  // namespace kelvanis
