/*
 * Escapes text for HTML and percent-encodes query values. AppendHtmlEscaped copies each run of
 * ordinary bytes in one append and writes a reference for each special byte, and HtmlEscape wraps
 * it with a new string.
 */
#include "pages/html.h"

#include <array>

#include "codec/hex.h"

namespace kelvanis {

namespace {

// True for the bytes that HtmlEscape replaces.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {'&', '<', '>', '"', '\''}) table[c] = true;
  return table;
}();

const char* Reference(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      // Reference is only called on bytes that kSpecial marks, so this default serves the single
      // quote.
      return "&#39;";
  }
}

}  // namespace

void AppendHtmlEscaped(std::string* out, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes from 0x80 up are never special, so multi-byte UTF-8 passes through unchanged.
    if (!kSpecial[static_cast<unsigned char>(text[i])]) continue;
    out->append(text, start, i - start);
    out->append(Reference(text[i]));
    start = i + 1;
  }
  out->append(text, start, text.size() - start);
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendHtmlEscaped(&out, text);
  return out;
}

std::string QueryEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high half of the byte indexes kUpperHexDigits first: a space, 0x20, takes entries 2
      // and then 0.
      out += kUpperHexDigits[c >> 4];
      out += kUpperHexDigits[c & 0x0F];
    }
  }
  return out;
}

}  // namespace kelvanis
