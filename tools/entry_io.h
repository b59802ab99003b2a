// Entries as the tool exports and imports them: JSON lines, CSV (as the
// tool writes it, or as a spreadsheet saves it) and, for import, a
// browser's bookmark file. Texts in UTF-8, ids and dates as stored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/entries.h"

namespace kelvanis {

enum class EntryFormat { kJsonLines, kCsv, kBookmarks };

// The format a file name says: .jsonl, .csv, .html or .htm (a
// bookmark file), case aside; none for any other name.
std::optional<EntryFormat> FormatFromName(const std::string& file);

// The CSV header line, CR LF included.
std::string CsvHeader();

// One output line (newline included) for an entry as the table holds it.
// CSV with `excel` guards every cell that a spreadsheet would take for a
// formula (tools/csv.h).
std::string EntryLine(EntryFormat format, const EntryRow& row, bool excel = false);

// An entry read from an import file, texts in UTF-8.
struct ImportedEntry {
  int line = 0;      // where it starts in the file, from 1
  long long id = 0;  // 0: the entry gets a new id
  std::string title, des, keywd, edate, rout;
};

// How the bytes of a CSV file are read: kGuess takes a UTF-8 byte-order
// mark as UTF-8, and otherwise the first line beyond ASCII tells: valid
// UTF-8 is UTF-8, anything else code page 932, as Excel in Japan saves it.
// A line in the other encoding than the guess refuses the file.
enum class TextEncoding { kGuess, kUtf8, kCp932 };

// Reads and checks every entry of `file` ("-" for standard input): ids from
// 1 to kMaxImportedId, none twice; dates read with any separators and given
// the stored form "yyyy/mm/dd hh:nn:ss" (tools/entry_check.h); no NUL byte.
// A row without an id gets a new one, a row without a date the time of the
// import. On the first line that fails returns false with `error` naming
// the file, the line, the field and the cause. `notes` gets a line for each
// bookmark that is left out (a javascript:, data: or place: link) and each
// that merges into an earlier one of the same address; `counts`, when given,
// counts both.
//
// JSON lines: one object a line with the six columns ("desc" taken for
// "des"); a line without "id" asks for a new id. CSV: a header of column names in any order, in
// English (the columns, or desc, keywords, date, route) or Japanese (番号, タイトル, 説明,
// キーワード, 日付, ルート); an empty id cell asks for a new id; a cell that EntryLine guarded
// loses its apostrophe again. Bookmarks: see tools/bookmarks.h.
struct ReadCounts {
  size_t refused = 0;  // links left out
  size_t merged = 0;   // links merged into an earlier one of the same address
};
bool ReadEntries(const std::string& file, EntryFormat format, TextEncoding encoding,
                 std::vector<ImportedEntry>* entries, std::vector<std::string>* notes,
                 std::string* error, ReadCounts* counts = nullptr);

// What an import does with an entry whose id, or for kSkipSame whose title
// and route, the database holds already.
enum class ImportMode {
  kAdd,       // refuses the file
  kNewIds,    // gives every entry a new id, so none is taken
  kUpdate,    // replaces that entry
  kSkipSame,  // leaves it out: a bookmark file imported twice adds nothing
};

struct ImportCounts {
  size_t added = 0, replaced = 0, skipped = 0;
};

// Stores the entries into the database at `db_path` in one transaction,
// all or none, keeping their ids and dates; texts are stored as the program
// stores them. New ids follow the largest id of the table and the file, in
// the file's order. A taken id (kAdd) refuses the file with `error` naming
// the line and both ways on: --new-ids and --update. A
// failure stores nothing and returns false with `error` naming the cause
// and where it arose: the file and line of an entry that cannot be stored,
// the database file for a failure of the database's own reads and writes.
// The table is read once, whatever its size and the file's. A value over 1024 bytes is stored
// cut as the program cuts it, and `notes` gets one line for it ("FILE:LINE:
// title cut to 1024 bytes: N characters dropped"). With `progress`, draws
// a progress bar on standard error.
bool StoreEntries(const std::string& db_path, const std::string& file,
                  const std::vector<ImportedEntry>& entries, ImportMode mode, bool progress,
                  ImportCounts* counts, std::vector<std::string>* notes, std::string* error);

}  // namespace kelvanis
