#include "app/file_url.h"

#include <cstring>

#include "codec/hex.h"

namespace kelvanis {

namespace {

bool NeedsEscape(unsigned char byte) {
  return byte <= 0x20 || byte >= 0x7F || std::strchr("\"#%<>?[\\]^`{|}", byte) != nullptr;
}

}  // namespace

std::string FileUrl(std::string_view absolute_path) {
  std::string url = "file://";
  for (char c : absolute_path) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (NeedsEscape(byte)) {
      url += '%';
      // The high nibble comes first: a space, 0x20, becomes %20.
      url += kUpperHexDigits[byte >> 4];
      url += kUpperHexDigits[byte & 0x0F];
    } else {
      url += c;
    }
  }
  return url;
}

}  // namespace kelvanis
