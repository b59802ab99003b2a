// The stored form of a text written out by the tests themselves, apart from
// the codec they check: every byte as two lower-case hexadecimal digits.
#pragma once

#include <string>

namespace kelvanis::testing {

inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace kelvanis::testing
