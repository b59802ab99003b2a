// Entries as the tool exports and imports them: JSON lines or CSV, texts in
// UTF-8, ids and dates as stored.
#pragma once

#include <string>
#include <vector>

#include "store/entries.h"

namespace kelvanis {

enum class EntryFormat { kJsonLines, kCsv };

// The CSV header line, CR LF included.
std::string CsvHeader();

// One output line (newline included) for an entry as the table holds it.
std::string EntryLine(EntryFormat format, const EntryRow& row);

// An entry read from an import file, texts in UTF-8.
struct ImportedEntry {
  int line = 0;  // where it starts in the file, from 1
  long long id = 0;
  std::string title, des, keywd, edate, rout;
};

// Reads and checks every entry of `file` ("-" for standard input): ids from
// 1 to kMaxImportedId, none twice; dates read with any separators and given
// the stored form "yyyy/mm/dd hh:nn:ss" (tools/entry_check.h). On the first
// line that fails returns false with `error` naming the file, the line, the
// field and the cause.
bool ReadEntries(const std::string& file, EntryFormat format, std::vector<ImportedEntry>* entries,
                 std::string* error);

// Inserts the entries into the database at `db_path` in one transaction,
// keeping their ids and dates; texts are stored as the program stores them.
// An id already present, or any other failure, stores nothing and returns
// false with `error` naming the file and line (or the database) and the
// cause. A value over 1024 bytes is stored cut as the program cuts it, and
// `notes` gets one line for it ("FILE:LINE: title cut to 1024 bytes: N
// characters dropped"). With `progress`, draws a progress bar on standard
// error.
bool StoreEntries(const std::string& db_path, const std::string& file,
                  const std::vector<ImportedEntry>& entries, bool progress,
                  std::vector<std::string>* notes, std::string* error);

}  // namespace kelvanis
