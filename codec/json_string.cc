/*
 * Builds a quoted JSON string literal byte by byte, escaping quotes, backslashes and control
 * bytes.
 */
#include "codec/json_string.h"

#include "codec/hex.h"

namespace kelvanis {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Unsigned, so bytes of 0x80 and above, such as those of UTF-8 sequences, are not below 0x20
    // and are copied unchanged.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHexDigits[c >> 4];
          out += kHexDigits[c & 0x0F];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace kelvanis
