// The stored form of text values.
//
// Hex text: every byte as two lower-case hex digits, nothing between.
#pragma once

#include <string>
#include <string_view>

namespace kelvanis {

// The hex digits by value: lower-case as stored values and JSON escapes
// write them, upper-case as percent-encoding and script escapes do.
inline constexpr char kHexDigits[] = "0123456789abcdef";
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// The most bytes of Shift_JIS text that one stored value (a title, a
// description, keywords or a route) keeps, and so the most that HexEncode
// encodes; longer input is cut.
inline constexpr size_t kMaxStoredValueBytes = 1024;

// Lower-case hex of the bytes of `text` up to its first zero byte, at most
// the first kMaxStoredValueBytes of them.
std::string HexEncode(std::string_view text);

// The bytes that hex text stands for, read in pairs. Only 0-9 and a-f are
// digits; any other character (and a missing second character) leaves that
// nibble as the previous pair set it, both starting at zero. The result ends
// before the first zero byte. No length limit.
std::string HexDecode(std::string_view hex);

}  // namespace kelvanis
