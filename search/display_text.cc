#include "search/display_text.h"

#include "codec/hex.h"
#include "codec/sjis.h"

namespace kelvanis {
namespace {

// The largest number of digits of a code point in decimal (1114111).
constexpr size_t kMaxDigits = 7;

bool InCodePage932(char32_t code_point) {
  if (code_point > 0xFFFF) return false;
  if (code_point == U' ') return true;
  // Utf16ToSjis turns a unit that code page 932 lacks into one space.
  return Utf16ToSjis(std::u16string(1, static_cast<char16_t>(code_point))) != " ";
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string DisplayText(std::string_view hex) {
  return DecodeForeignReferences(SjisToUtf8(HexDecode(hex)));
}

std::string DecodeForeignReferences(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    size_t at = utf8.find("&#", i);
    if (at == std::string_view::npos) break;
    out.append(utf8, i, at - i);
    size_t digit = at + 2;
    size_t end = digit;
    char32_t code_point = 0;
    while (end < utf8.size() && end - digit < kMaxDigits && utf8[end] >= '0' && utf8[end] <= '9') {
      code_point = code_point * 10 + static_cast<char32_t>(utf8[end] - '0');
      ++end;
    }
    const bool valid = end > digit && end < utf8.size() && utf8[end] == ';' &&
                       code_point <= 0x10FFFF && (code_point < 0xD800 || code_point > 0xDFFF) &&
                       code_point != 0 && !InCodePage932(code_point);
    if (valid) {
      AppendUtf8(out, code_point);
      i = end + 1;
    } else {
      out += "&#";
      i = digit;
    }
  }
  out.append(utf8, i);
  return out;
}

}  // namespace kelvanis
