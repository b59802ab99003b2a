// Comma-separated values as RFC 4180 writes them: fields that hold a comma,
// a double quote, CR or LF are quoted, quotes inside doubled; records end in
// CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvanis {

// One record, CR LF included.
std::string CsvRecord(const std::vector<std::string>& fields);

// A record read from CSV text, with the line number (from 1) it starts on.
struct CsvRow {
  int line = 0;
  std::vector<std::string> fields;
};

// Splits `text` into records. Records may end in CR LF or LF; quoted fields
// may hold line breaks; one empty line at the end is no record. On malformed text
// returns false and sets `error` to the cause and `error_line` to its line.
bool ParseCsv(std::string_view text, std::vector<CsvRow>* rows, std::string* error,
              int* error_line);

// A cell as a spreadsheet may read it without running it. With `excel`,
// a value that starts with "=", "+", "-", "@", a tab or CR gets a leading
// apostrophe, so a spreadsheet shows it as text (OWASP's advice against
// formula injection). Whether `excel` or not, a value that already is
// apostrophes before such a character gets one more, so that UnguardCell
// gives every value back exactly.
std::string GuardCell(std::string_view value, bool excel);

// The value of a cell that GuardCell wrote: one leading apostrophe less
// when apostrophes come before "=", "+", "-", "@", a tab or CR; any other
// cell as it is.
std::string UnguardCell(std::string_view cell);

}  // namespace kelvanis
