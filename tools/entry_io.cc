/*
 * Reads an import file into ImportedEntry values and formats exported rows. ReadEntries loads the
 * whole file or standard input and passes the bytes to DecodeText, which strips a byte-order mark,
 * refuses NUL bytes and yields UTF-8, guessing a CSV file's encoding line by line when asked to.
 * It then dispatches to the JSON-lines, CSV or bookmark reader, and CheckEntries runs over the
 * result, refusing repeated ids and rewriting dates into the stored form. Each step stops at the
 * first failing line and returns false with an error that starts "file:line: ". EntryLine does the
 * reverse for export, one stored row at a time.
 */
#include "tools/entry_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "codec/json_string.h"
#include "codec/sjis.h"
#include "codec/utf8_check.h"
#include "store/schema.h"
#include "store/store.h"
#include "tools/bookmarks.h"
#include "tools/csv.h"
#include "tools/entry_check.h"
#include "tools/entry_text.h"
#include "tools/json.h"

namespace kelvanis {

namespace {

// The prefix every error message here starts with, e.g. "a.csv:3: ".
std::string Where(const std::string& file, int line) {
  return file + ":" + std::to_string(line) + ": ";
}

std::string BadId(const std::string& text) {
  return "id " + text + " is not a whole number from 1 to " + std::to_string(kMaxImportedId);
}

// Lines are counted by '\n', blank ones included, so numbers match an editor's; a last line
// without a newline is still read, and the CR of a CR LF ending is dropped.
bool ReadJsonLines(const std::string& file, const std::string& text,
                   std::vector<ImportedEntry>* entries, std::string* error) {
  size_t pos = 0;
  int line_number = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line of only spaces and tabs is skipped but still counted.
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const std::string where = Where(file, line_number);
    if (!IsValidUtf8(line)) {
      *error = where + "not valid UTF-8";
      return false;
    }
    std::map<std::string, JsonValue> members;
    std::string cause;
    if (!ParseFlatObject(line, &members, &cause)) {
      *error = where + cause;
      return false;
    }
    // A member that is neither a column name nor "desc" fails the line; it is never silently
    // dropped.
    for (const auto& [name, value] : members) {
      bool known = false;
      for (const char* column : kEntryColumnNames) known = known || name == column;
      known = known || name == "desc";
      if (!known) {
        *error = where + "unknown member \"" + name + "\"";
        return false;
      }
    }
    // "desc", as forms and older search output name the description.
    if (auto desc = members.find("desc"); desc != members.end()) {
      if (members.count("des") > 0) {
        *error = where + "both \"des\" and \"desc\"";
        return false;
      }
      // Moved under "des" because the loop below looks members up only by column name.
      members["des"] = desc->second;
      members.erase("desc");
    }
    ImportedEntry entry;
    entry.line = line_number;
    // Slot i must be the field of kEntryColumnNames[i]; slot 0 is null because the id is parsed,
    // never copied as text, so it is never dereferenced.
    std::string* texts[] = {nullptr,      &entry.title, &entry.des,
                            &entry.keywd, &entry.edate, &entry.rout};
    for (int i = 0; i < 6; ++i) {
      auto it = members.find(kEntryColumnNames[i]);
      // A line without an id asks for a new one, as an empty id cell does.
      if (it == members.end() && i == 0) continue;
      if (it == members.end()) {
        *error = where + "member \"" + kEntryColumnNames[i] + "\" missing";
        return false;
      }
      if (i == 0) {
        // The id must be a bare JSON number: a quoted "12" is refused, and the message shows it
        // quoted. ParseImportedId also refuses 0, signs and anything past kMaxImportedId.
        if (it->second.is_string || !ParseImportedId(it->second.text, &entry.id)) {
          *error =
              where + BadId(it->second.is_string ? JsonString(it->second.text) : it->second.text);
          return false;
        }
      } else if (!it->second.is_string) {
        *error = where + "member \"" + kEntryColumnNames[i] + "\" is not a string";
        return false;
      } else {
        *texts[i] = it->second.text;
      }
    }
    entries->push_back(std::move(entry));
  }
  return true;
}

// The column each header name stands for, by its index in
// kEntryColumnNames; -1 for an unknown name.
int ColumnOfHeader(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  // Only ASCII letters are lowered, so " Title " and "TITLE" both give 1; Japanese names must
  // match byte for byte.
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static const struct {
    const char* name;
    int column;
  } kNames[] = {{"id", 0},       {"番号", 0},       {"title", 1}, {"タイトル", 1},
                {"des", 2},      {"desc", 2},       {"説明", 2},  {"keywd", 3},
                {"keywords", 3}, {"キーワード", 3}, {"edate", 4}, {"date", 4},
                {"日付", 4},     {"rout", 5},       {"route", 5}, {"ルート", 5}};
  for (const auto& known : kNames) {
    if (name == known.name) return known.column;
  }
  return -1;
}

bool ReadCsv(const std::string& file, const std::string& text, std::vector<ImportedEntry>* entries,
             std::string* error) {
  std::vector<CsvRow> rows;
  std::string cause;
  int error_line = 0;
  if (!ParseCsv(text, &rows, &cause, &error_line)) {
    *error = Where(file, error_line) + cause;
    return false;
  }
  // An empty file has no header row and is refused rather than read as zero entries.
  if (rows.empty()) {
    *error = Where(file, 1) + "no header (" + kEntryColumns + ")";
    return false;
  }
  // columns[i]: the column of field i.
  std::vector<int> columns;
  // seen catches two names for one column, e.g. "des" and "説明"; a column absent from the header
  // leaves that field empty (id 0, so a new id).
  bool seen[6] = {};
  for (const std::string& name : rows[0].fields) {
    const int column = ColumnOfHeader(name);
    if (column < 0) {
      *error = Where(file, 1) + "unknown column \"" + name + "\" (" + kEntryColumns +
               ", or 番号,タイトル,説明,キーワード,日付,ルート)";
      return false;
    }
    if (seen[column]) {
      *error = Where(file, 1) + "column " + kEntryColumnNames[column] + " twice";
      return false;
    }
    seen[column] = true;
    columns.push_back(column);
  }
  // Taken once, so every row of one import gets the same time.
  const std::string now = DateText(std::time(nullptr));
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    const std::string where = Where(file, row.line);
    // Each row must have exactly as many fields as the header; a short row is refused, not padded.
    if (row.fields.size() != columns.size()) {
      *error = where + std::to_string(row.fields.size()) + " fields, " +
               std::to_string(columns.size()) + " expected";
      return false;
    }
    ImportedEntry entry;
    entry.line = row.line;
    // Every row starts with the import time; a date column overwrites it, even with an empty cell,
    // which NormalizeDate keeps empty.
    entry.edate = now;
    std::string* texts[] = {nullptr,      &entry.title, &entry.des,
                            &entry.keywd, &entry.edate, &entry.rout};
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::string value = UnguardCell(row.fields[i]);
      // An empty id cell leaves id at 0, which StoreEntries reads as a request for a new id.
      if (columns[i] != 0) {
        *texts[columns[i]] = value;
      } else if (!value.empty() && !ParseImportedId(value, &entry.id)) {
        *error = where + BadId("\"" + value + "\"");
        return false;
      }
    }
    entries->push_back(std::move(entry));
  }
  return true;
}

// The encoding of a file without a byte-order mark: the first line that
// holds a byte beyond ASCII tells it (valid UTF-8, or else code page 932,
// as Excel in Japan saves). Every later line must agree: a file whose lines
// were saved in both would be stored garbled in one of them, so the first
// line that breaks the guess is refused: false with `error` naming it.
bool GuessEncoding(const std::string& file, std::string_view text, TextEncoding* encoding,
                   std::string* error) {
  std::optional<TextEncoding> guess;
  int guessed_on = 0;
  int line = 1;
  for (size_t start = 0; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view bytes = text.substr(start, end - start);
    start = end + 1;
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      continue;
    }
    const TextEncoding seen = IsValidUtf8(bytes) ? TextEncoding::kUtf8 : TextEncoding::kCp932;
    if (!guess) {
      guess = seen;
      guessed_on = line;
    } else if (seen != *guess) {
      // Indexed by the enum's value: kGuess 0, kUtf8 1, kCp932 2.
      const char* kNames[] = {"", "UTF-8", "code page 932 (Shift_JIS)"};
      *error = Where(file, line) +
               (seen == TextEncoding::kUtf8 ? "UTF-8 text" : "not valid UTF-8") + ", while line " +
               std::to_string(guessed_on) + " is " + kNames[static_cast<int>(*guess)] +
               ": the file mixes encodings and would be stored garbled; save it in one, or "
               "give --encoding utf-8 or cp932 to read it all as one";
      return false;
    }
  }
  *encoding = guess.value_or(TextEncoding::kUtf8);
  return true;
}

// `text` as UTF-8, by `encoding`; false with `error` for bytes that are
// neither.
bool DecodeText(const std::string& file, TextEncoding encoding, bool format_is_csv,
                std::string* text, std::string* error) {
  // A byte-order mark, as editors on Windows and Excel write one, says
  // UTF-8 and is no part of the first line.
  const bool bom = text->compare(0, 3, "\xEF\xBB\xBF") == 0;
  if (bom) text->erase(0, 3);
  // The line is 1 plus the newlines before the first NUL.
  if (text->find('\0') != std::string::npos) {
    const int line =
        1 + static_cast<int>(std::count(text->begin(),
                                        text->begin() + static_cast<long>(text->find('\0')), '\n'));
    *error = Where(file, line) + "a NUL byte";
    return false;
  }
  if (encoding == TextEncoding::kGuess) {
    encoding = TextEncoding::kUtf8;
    // With a byte-order mark the guess is skipped and UTF-8 is taken.
    if (!bom && !GuessEncoding(file, *text, &encoding, error)) return false;
  }
  // The whole text failed, so the scan finds the first line that fails on its own to name it; the
  // encoding hint is given only for CSV, the one format that takes --encoding.
  if (encoding == TextEncoding::kUtf8 && !IsValidUtf8(*text)) {
    int line = 1;
    for (size_t start = 0; start < text->size(); ++line) {
      size_t end = text->find('\n', start);
      if (end == std::string::npos) end = text->size();
      if (!IsValidUtf8(std::string_view(*text).substr(start, end - start))) break;
      start = end + 1;
    }
    *error = Where(file, line) + "not valid UTF-8" +
             (format_is_csv ? " (--encoding cp932 reads code page 932)" : "");
    return false;
  }
  // Line numbers after conversion still match the file, since a newline maps to itself.
  if (encoding == TextEncoding::kCp932) {
    *text = SjisToUtf8(*text);
    // Code page 932 has no U+FFFD of its own: each one stands for a byte
    // that is no character of it.
    const size_t bad = text->find("\xEF\xBF\xBD");
    if (bad != std::string::npos) {
      const int line = 1 + static_cast<int>(std::count(
                               text->begin(), text->begin() + static_cast<long>(bad), '\n'));
      *error = Where(file, line) + "not valid code page 932 (Shift_JIS) text";
      return false;
    }
  }
  return true;
}

// Refuses a file with an id twice or a NUL byte in a text, and brings every
// date into the stored form.
bool CheckEntries(const std::string& file, std::vector<ImportedEntry>* entries,
                  std::string* error) {
  // Maps each nonzero id to the line that first gave it, so a repeat can name both lines.
  std::map<long long, int> lines;
  for (ImportedEntry& entry : *entries) {
    const std::string where = Where(file, entry.line);
    if (entry.id != 0) {
      auto [it, added] = lines.emplace(entry.id, entry.line);
      if (!added) {
        *error = where + "id " + std::to_string(entry.id) + " already on line " +
                 std::to_string(it->second);
        return false;
      }
    }
    // DecodeText refused raw NUL bytes, so a NUL here comes from a reader's own decoding of the
    // text; edate is left to NormalizeDate below.
    const std::pair<const char*, const std::string*> texts[] = {{"title", &entry.title},
                                                                {"des", &entry.des},
                                                                {"keywd", &entry.keywd},
                                                                {"rout", &entry.rout}};
    for (const auto& [name, value] : texts) {
      if (value->find('\0') != std::string::npos) {
        *error = where + name + " holds a NUL byte";
        return false;
      }
      if (!IsValidUtf8(*value)) {
        *error = where + name + " is not valid UTF-8";
        return false;
      }
    }
    std::string date;
    // Written back in place so that StoreEntries receives only the stored form "yyyy/mm/dd
    // hh:nn:ss" or an empty date.
    if (!NormalizeDate(entry.edate, &date)) {
      *error = where + "edate " + JsonString(entry.edate) +
               " is not a date (year, month, day, hour, minute and second)";
      return false;
    }
    entry.edate = date;
  }
  return true;
}

}  // namespace

std::optional<EntryFormat> FormatFromName(const std::string& file) {
  const size_t dot = file.rfind('.');
  // The dot must lie in the last path component: "dir.v2/notes" gives none, and "x." gives an
  // empty extension, so none.
  if (dot == std::string::npos || file.find('/', dot) != std::string::npos) return std::nullopt;
  std::string extension = file.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == "jsonl") return EntryFormat::kJsonLines;
  if (extension == "csv") return EntryFormat::kCsv;
  if (extension == "html" || extension == "htm") return EntryFormat::kBookmarks;
  return std::nullopt;
}

std::string CsvHeader() { return std::string(kEntryColumns) + "\r\n"; }

// Id and edate are never guarded, as they hold only digits and a stored date; any format but CSV,
// bookmarks included, gives a JSON line.
std::string EntryLine(EntryFormat format, const EntryRow& row, bool excel) {
  const ShownEntry entry = ShownFromRow(row);
  if (format == EntryFormat::kCsv) {
    return CsvRecord({entry.id, GuardCell(entry.title, excel), GuardCell(entry.des, excel),
                      GuardCell(entry.keywd, excel), entry.edate, GuardCell(entry.rout, excel)});
  }
  return EntryJson(entry) + "\n";
}

bool ReadEntries(const std::string& file, EntryFormat format, TextEncoding encoding,
                 std::vector<ImportedEntry>* entries, std::vector<std::string>* notes,
                 std::string* error, ReadCounts* counts) {
  entries->clear();
  notes->clear();
  std::string text;
  if (file == "-") {
    // "-" reads standard input to its end; nothing is opened.
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(file, std::ios::binary);
    // errno is read right after the failed open, before anything else can change it.
    if (!in) {
      *error = file + ": cannot read: " + std::strerror(errno);
      return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // bad() catches a read error after the open; reaching end of file alone is no failure.
    if (in.bad()) {
      *error = file + ": cannot read";
      return false;
    }
  }
  // JSON lines and bookmark files are UTF-8 (a bookmark file says so in its
  // META line); CSV is what a spreadsheet saved.
  const bool csv = format == EntryFormat::kCsv;
  // Only CSV honours the requested encoding; the other formats are always checked as UTF-8.
  if (!DecodeText(file, csv ? encoding : TextEncoding::kUtf8, csv, &text, error)) {
    return false;
  }
  bool read = false;
  switch (format) {
    case EntryFormat::kJsonLines:
      read = ReadJsonLines(file, text, entries, error);
      break;
    case EntryFormat::kCsv:
      read = ReadCsv(file, text, entries, error);
      break;
    case EntryFormat::kBookmarks:
      read = ReadBookmarks(file, text, entries, notes, error, counts);
      break;
  }
  // CheckEntries runs only after the reader succeeded, so its errors concern entries that were
  // fully read.
  return read && CheckEntries(file, entries, error);
}

}  // namespace kelvanis
