#include "tools/entry_io.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "codec/hex.h"
#include "codec/sjis.h"
#include "codec/utf8_check.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/store.h"
#include "tools/csv.h"
#include "tools/entry_check.h"
#include "tools/entry_text.h"
#include "tools/json.h"

namespace kelvanis {

namespace {

std::string Where(const std::string& file, int line) {
  return file + ":" + std::to_string(line) + ": ";
}

std::string BadId(const std::string& text) {
  return "id " + text + " is not a whole number from 1 to " + std::to_string(kMaxImportedId);
}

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
    for (const auto& [name, value] : members) {
      bool known = false;
      for (const char* column : kEntryColumnNames) known = known || name == column;
      if (!known) {
        *error = where + "unknown member \"" + name + "\"";
        return false;
      }
    }
    ImportedEntry entry;
    entry.line = line_number;
    std::string* texts[] = {nullptr,      &entry.title, &entry.des,
                            &entry.keywd, &entry.edate, &entry.rout};
    for (int i = 0; i < 6; ++i) {
      auto it = members.find(kEntryColumnNames[i]);
      if (it == members.end()) {
        *error = where + "member \"" + kEntryColumnNames[i] + "\" missing";
        return false;
      }
      if (i == 0) {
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

bool ReadCsv(const std::string& file, const std::string& text, std::vector<ImportedEntry>* entries,
             std::string* error) {
  std::vector<CsvRow> rows;
  std::string cause;
  int error_line = 0;
  if (!ParseCsv(text, &rows, &cause, &error_line)) {
    *error = Where(file, error_line) + cause;
    return false;
  }
  const std::vector<std::string> header(std::begin(kEntryColumnNames), std::end(kEntryColumnNames));
  if (rows.empty() || rows[0].fields != header) {
    *error = Where(file, 1) + "the header must be " + kEntryColumns;
    return false;
  }
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    const std::string where = Where(file, row.line);
    if (row.fields.size() != 6) {
      *error = where + std::to_string(row.fields.size()) + " fields, 6 expected";
      return false;
    }
    for (const std::string& field : row.fields) {
      if (!IsValidUtf8(field)) {
        *error = where + "not valid UTF-8";
        return false;
      }
    }
    ImportedEntry entry;
    entry.line = row.line;
    if (!ParseImportedId(row.fields[0], &entry.id)) {
      *error = where + BadId("\"" + row.fields[0] + "\"");
      return false;
    }
    entry.title = row.fields[1];
    entry.des = row.fields[2];
    entry.keywd = row.fields[3];
    entry.edate = row.fields[4];
    entry.rout = row.fields[5];
    entries->push_back(std::move(entry));
  }
  return true;
}

// Refuses a file with an id twice, and brings every date into the stored
// form.
bool CheckEntries(const std::string& file, std::vector<ImportedEntry>* entries,
                  std::string* error) {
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
    std::string date;
    if (!NormalizeDate(entry.edate, &date)) {
      *error = where + "edate " + JsonString(entry.edate) +
               " is not a date (year, month, day, hour, minute and second)";
      return false;
    }
    entry.edate = date;
  }
  return true;
}

// The stored form of one text field of `entry`, with a note on `notes` when
// the cut drops characters.
std::string StoredField(const std::string& file, const ImportedEntry& entry, const char* field,
                        const std::string& utf8, std::vector<std::string>* notes) {
  const std::string sjis = Utf8ToSjis(utf8);
  if (const size_t dropped = DroppedCharacters(sjis); dropped > 0) {
    notes->push_back(Where(file, entry.line) + field + " cut to " +
                     std::to_string(kMaxStoredValueBytes) + " bytes: " + std::to_string(dropped) +
                     (dropped == 1 ? " character" : " characters") + " dropped");
  }
  return StoredText(sjis);
}

void DrawProgress(size_t done, size_t total) {
  const int kWidth = 40;
  const int filled = total == 0 ? kWidth : static_cast<int>(done * kWidth / total);
  const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  std::fprintf(stderr, "\rimport [%s] %3d%% %zu/%zu", bar.c_str(), percent, done, total);
  if (done == total) std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

std::string CsvHeader() { return std::string(kEntryColumns) + "\r\n"; }

std::string EntryLine(EntryFormat format, const EntryRow& row) {
  const ShownEntry entry = ShownFromRow(row);
  if (format == EntryFormat::kCsv) {
    return CsvRecord({entry.id, entry.title, entry.des, entry.keywd, entry.edate, entry.rout});
  }
  return EntryJson(entry) + "\n";
}

bool ReadEntries(const std::string& file, EntryFormat format, std::vector<ImportedEntry>* entries,
                 std::string* error) {
  entries->clear();
  std::string text;
  if (file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      *error = file + ": cannot read: " + std::strerror(errno);
      return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
      *error = file + ": cannot read";
      return false;
    }
  }
  // A byte-order mark, as editors on Windows write one, is no part of the
  // first line.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  const bool read = format == EntryFormat::kCsv ? ReadCsv(file, text, entries, error)
                                                : ReadJsonLines(file, text, entries, error);
  return read && CheckEntries(file, entries, error);
}

bool StoreEntries(const std::string& db_path, const std::string& file,
                  const std::vector<ImportedEntry>& entries, bool progress,
                  std::vector<std::string>* notes, std::string* error) {
  notes->clear();
  std::vector<std::array<std::string, 5>> stored;
  stored.reserve(entries.size());
  for (const ImportedEntry& entry : entries) {
    stored.push_back({StoredField(file, entry, "title", entry.title, notes),
                      StoredField(file, entry, "des", entry.des, notes),
                      StoredField(file, entry, "keywd", entry.keywd, notes), entry.edate,
                      StoredField(file, entry, "rout", entry.rout, notes)});
  }
  Connection db(db_path);
  if (!db.ok()) {
    *error = db_path + ": " + db.OpenResult().message;
    return false;
  }
  if (int rc = db.Exec("begin immediate"); rc != SQLITE_OK) {
    *error = db_path + ": " + db.ResultOf(rc).message;
    return false;
  }
  sqlite3_stmt* insert = nullptr;
  const std::string sql =
      std::string("insert into mcnt (") + kEntryColumns + ") values(?,?,?,?,?,?)";
  if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) {
    *error = db_path + ": " + sqlite3_errmsg(db.handle());
    db.Exec("rollback");
    return false;
  }
  size_t done = 0;
  size_t last_drawn = 0;
  bool ok = true;
  for (size_t n = 0; n < entries.size(); ++n) {
    const ImportedEntry& entry = entries[n];
    const std::array<std::string, 5>& texts = stored[n];
    sqlite3_reset(insert);
    sqlite3_bind_int64(insert, 1, entry.id);
    for (int i = 0; i < 5; ++i) {
      sqlite3_bind_text(insert, i + 2, texts[i].data(), static_cast<int>(texts[i].size()),
                        SQLITE_TRANSIENT);
    }
    int rc = sqlite3_step(insert);
    if (rc != SQLITE_DONE) {
      if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
        *error = Where(file, entry.line) + "id " + std::to_string(entry.id) + " already present";
      } else {
        *error = Where(file, entry.line) + sqlite3_errmsg(db.handle());
      }
      ok = false;
      break;
    }
    ++done;
    if (progress && (done - last_drawn >= entries.size() / 100 + 1 || done == entries.size())) {
      DrawProgress(done, entries.size());
      last_drawn = done;
    }
  }
  sqlite3_finalize(insert);
  if (int rc = ok ? db.Exec("commit") : SQLITE_OK; rc != SQLITE_OK) {
    *error = db_path + ": " + db.ResultOf(rc).message;
    ok = false;
  }
  if (!ok) {
    if (progress && done > 0) std::fputc('\n', stderr);
    db.Exec("rollback");
  }
  return ok;
}

}  // namespace kelvanis
