/*
 * Writes and reads CSV records and guards cells against formula execution. CsvRecord quotes a
 * field only when it has to, and ParseCsv reads records back with the line each starts on,
 * stopping at the first malformed spot. GuardCell and UnguardCell form a round trip: GuardCell
 * adds one apostrophe and UnguardCell removes one, so every guarded value reads back unchanged.
 */
#include "tools/csv.h"

namespace kelvanis {

namespace {

// The characters that make a spreadsheet take a cell as a formula.
bool StartsFormula(char c) {
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// True when `value` is one or more apostrophes before a formula character.
bool IsGuarded(std::string_view value) {
  const size_t quotes = value.find_first_not_of('\'');
  // Needs at least one apostrophe and then a formula character. "'=1" is guarded, GuardCell makes
  // it "''=1", and UnguardCell restores "'=1"; a cell made only of apostrophes is not guarded.
  return quotes > 0 && quotes != std::string_view::npos && StartsFormula(value[quotes]);
}

}  // namespace

std::string GuardCell(std::string_view value, bool excel) {
  if (IsGuarded(value) || (excel && !value.empty() && StartsFormula(value[0]))) {
    return "'" + std::string(value);
  }
  return std::string(value);
}

std::string UnguardCell(std::string_view cell) {
  return std::string(IsGuarded(cell) ? cell.substr(1) : cell);
}

std::string CsvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& field = fields[i];
    // An empty field is written empty, not as "".
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
      out += field;
      continue;
    }
    out += '"';
    for (char c : field) {
      // Each quote is doubled, so a"b is written as "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
  return out;
}

bool ParseCsv(std::string_view text, std::vector<CsvRow>* rows, std::string* error,
              int* error_line) {
  rows->clear();
  size_t pos = 0;
  int line = 1;
  while (pos < text.size()) {
    // One empty line after the last record, as some programs write, ends
    // the text.
    if (text.substr(pos) == "\r\n" || text.substr(pos) == "\n") break;
    CsvRow row;
    row.line = line;
    for (;;) {  // one field
      std::string field;
      if (pos < text.size() && text[pos] == '"') {
        // An unterminated quote is reported on the line where the field opened, not at the end of
        // the text.
        const int start_line = line;
        ++pos;
        for (;;) {
          if (pos >= text.size()) {
            *error = "unterminated quoted field";
            *error_line = start_line;
            return false;
          }
          char c = text[pos++];
          if (c == '"') {
            if (pos < text.size() && text[pos] == '"') {
              field += '"';
              ++pos;
              continue;
            }
            break;
          }
          // Line breaks inside quotes, CR included, are kept in the field, and LF advances the
          // line count so later rows get the right number.
          if (c == '\n') ++line;
          field += c;
        }
        if (pos < text.size() && text[pos] != ',' && text[pos] != '\r' && text[pos] != '\n') {
          *error = "text after a quoted field";
          *error_line = line;
          return false;
        }
      } else {
        // A quote anywhere in an unquoted field is an error, not a literal character.
        while (pos < text.size() && text[pos] != ',' && text[pos] != '\r' && text[pos] != '\n') {
          if (text[pos] == '"') {
            *error = "quote inside an unquoted field";
            *error_line = line;
            return false;
          }
          field += text[pos++];
        }
      }
      row.fields.push_back(std::move(field));
      // A trailing comma leads to one more, empty, field.
      if (pos < text.size() && text[pos] == ',') {
        ++pos;
        continue;
      }
      break;
    }
    // End of record: CR LF, LF, or the end of the text.
    if (pos < text.size() && text[pos] == '\r') {
      ++pos;
      if (pos >= text.size() || text[pos] != '\n') {
        *error = "CR without LF";
        *error_line = line;
        return false;
      }
    }
    if (pos < text.size() && text[pos] == '\n') {
      ++pos;
      ++line;
    }
    // The last record is kept even when the text ends without a line break.
    rows->push_back(std::move(row));
  }
  return true;
}

}  // namespace kelvanis
