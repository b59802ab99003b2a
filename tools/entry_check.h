// The checks an import makes on every row before it writes any: ids that
// the program can number after, dates in the one stored form, and the
// characters that the 1024-byte cut of a value drops.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvanis {

// The largest id an import may give: the next new entry must still get a
// 32-bit id.
inline constexpr long long kMaxImportedId = 2147483646;

// True for decimal digits (no sign) of a number from 1 to kMaxImportedId;
// sets `id`.
bool ParseImportedId(std::string_view text, long long* id);

// A date as the original program or a spreadsheet writes it: year (four
// digits), month, day, hour, minute and an optional second (one or two
// digits each), separated by any of " /-.:T,年月日時分" and ending in an
// optional "秒", with spaces around. Sets `date` to "yyyy/mm/dd hh:nn:ss"
// and returns true for a real calendar date and time; false for anything
// else ("yesterday", a date holding ";;" or a line break). The empty text
// stays empty: a row without a date keeps none.
bool NormalizeDate(std::string_view text, std::string* date);

// How many characters (a reference counting as one) of Shift_JIS `sjis`
// the stored form drops: those after its longest prefix of at most 1024
// bytes that ends between characters.
size_t DroppedCharacters(std::string_view sjis);

}  // namespace kelvanis
