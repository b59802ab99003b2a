/*
 * FieldCountScript packs the stored size of each code point below U+10000 into two bits, encodes
 * that table with Base64 and places it in the built-in script at its marker.
 */
#include "site/field_count.h"

#include <string_view>

#include "codec/sjis.h"
#include "site/site_scripts.h"

namespace kelvanis {

namespace {

// Standard Base64 with "=" padding: the single byte 0x4D gives the digit values 19 and 16, written
// "TQ==".
std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[value >> 18 & 63];
    out += kDigits[value >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[value >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
  }
  return out;
}

}  // namespace

std::string FieldCountScript() {
  // 0x10000 code points at four per byte make 16384 bytes.
  std::string sizes(0x10000 / 4, '\0');
  for (char32_t code = 1; code < 0x10000; ++code) {
    // Surrogates, U+0000 and any size above 2 leave their two bits at 0.
    const size_t size = code >= 0xD800 && code <= 0xDFFF ? 0 : StoredSize(code);
    // Code 0x41 goes to byte 0x10 at bit shift 2.
    if (size <= 2) sizes[code >> 2] = static_cast<char>(sizes[code >> 2] | size << (code & 3) * 2);
  }
  // field_count.js holds a marker where the table goes.
  static constexpr std::string_view kMarker = "@STORED_SIZES@";
  std::string script = scripts::kFieldCount;
  // Only the first occurrence of the marker is replaced.
  script.replace(script.find(kMarker), kMarker.size(), Base64(sizes));
  return script;
}

}  // namespace kelvanis
