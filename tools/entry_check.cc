/*
 * Checks and normalizes imported values. ParseImportedId accepts a plain decimal id from 1 to
 * kMaxImportedId. NormalizeDate reads a year and four or five more numbers, with any mix of
 * separators between them, and writes "yyyy/mm/dd hh:nn:ss". DroppedCharacters counts the
 * Shift_JIS characters that lie beyond SjisPrefixLength for kMaxStoredValueBytes.
 */
#include "tools/entry_check.h"

#include <array>
#include <cstdio>
#include <vector>

#include "codec/hex.h"
#include "codec/sjis.h"

namespace kelvanis {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The separators a date may use between its numbers, in UTF-8.
constexpr std::array<std::string_view, 12> kDateSeparators = {" ", "/",  "-",  ".",  ":",  "T",
                                                              ",", "年", "月", "日", "時", "分"};

// Skips one or more separators at `pos`; false when there is none.
bool SkipSeparators(std::string_view text, size_t* pos) {
  // Takes any run of mixed separators, such as "日 ", in one call.
  const size_t start = *pos;
  for (bool found = true; found && *pos < text.size();) {
    found = false;
    for (std::string_view separator : kDateSeparators) {
      if (text.substr(*pos, separator.size()) == separator) {
        *pos += separator.size();
        found = true;
        break;
      }
    }
  }
  return *pos > start;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The caller checks month before calling, so the index stays within 0 to 11.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool ParseImportedId(std::string_view text, long long* id) {
  // More than ten digits is refused before any accumulating, so the value cannot overflow; leading
  // zeros are allowed, and "007" gives 7.
  if (text.empty() || text.size() > 10) return false;
  long long value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxImportedId) return false;
  *id = value;
  return true;
}

bool NormalizeDate(std::string_view text, std::string* date) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // An empty or blank text is accepted and yields an empty date.
  if (text.empty()) {
    date->clear();
    return true;
  }
  if (text.size() >= 3 && text.substr(text.size() - 3) == "秒") text.remove_suffix(3);
  std::vector<int> numbers;
  size_t pos = 0;
  while (pos < text.size()) {
    // A separator is required between numbers. A trailing separator, as in a date ending with "分",
    // is followed by no digits and is refused.
    if (!numbers.empty() && !SkipSeparators(text, &pos)) return false;
    const size_t start = pos;
    int value = 0;
    while (pos < text.size() && IsDigit(text[pos]) && pos - start < 4) {
      value = value * 10 + (text[pos++] - '0');
    }
    const size_t digits = pos - start;
    if (digits == 0 || (pos < text.size() && IsDigit(text[pos]))) return false;
    // The year takes exactly four digits, and each other number one or two. "2024-3-5T9:07"
    // becomes "2024/03/05 09:07:00".
    if (numbers.empty() ? digits != 4 : digits > 2) return false;
    numbers.push_back(value);
    if (numbers.size() > 6) return false;
  }
  if (numbers.size() < 5) return false;
  if (numbers.size() == 5) numbers.push_back(0);
  const int year = numbers[0], month = numbers[1], day = numbers[2];
  // DaysInMonth refuses "2023/2/29 0:0" but accepts "2024/2/29 0:0".
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      numbers[3] > 23 || numbers[4] > 59 || numbers[5] > 59) {
    return false;
  }
  char out[80];
  std::snprintf(out, sizeof out, "%04d/%02d/%02d %02d:%02d:%02d", year, month, day, numbers[3],
                numbers[4], numbers[5]);
  *date = out;
  return true;
}

size_t DroppedCharacters(std::string_view sjis) {
  // Starts where SjisPrefixLength stops and steps by SjisCharSize, so a multi-byte character
  // counts once.
  size_t count = 0;
  for (size_t i = SjisPrefixLength(sjis, kMaxStoredValueBytes); i < sjis.size();
       i += SjisCharSize(sjis, i)) {
    ++count;
  }
  return count;
}

}  // namespace kelvanis
