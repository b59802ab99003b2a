// StoreEntries (tools/entry_io.h): the one transaction of an import.
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <memory>

#include "codec/hex.h"
#include "codec/sjis.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/store.h"
#include "tools/entry_check.h"
#include "tools/entry_io.h"

namespace kelvanis {

namespace {

std::string Where(const std::string& file, int line) {
  return file + ":" + std::to_string(line) + ": ";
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

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The statements of an import, prepared once.
class ImportStatements {
 public:
  explicit ImportStatements(sqlite3* db) : db_(db) {
    const std::string columns = kEntryColumns;
    ok_ = Prepare("select count(*) from mcnt where id=?", &has_id_) &&
          Prepare("select count(*) from mcnt where title=? and rout=?", &has_same_) &&
          Prepare("select max(cast(id as integer)) from mcnt", &largest_) &&
          Prepare("insert into mcnt (" + columns + ") values(?,?,?,?,?,?)", &insert_) &&
          Prepare("update mcnt set title=?2, des=?3, keywd=?4, edate=?5, rout=?6 where id=?1",
                  &update_);
  }
  bool ok() const { return ok_; }

  // -1 when the statement fails.
  long long Count(sqlite3_stmt* statement) {
    const long long count =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_reset(statement);
    return count;
  }
  long long HasId(long long id) {
    sqlite3_bind_int64(has_id_.get(), 1, id);
    return Count(has_id_.get());
  }
  long long HasSame(const std::string& title, const std::string& rout) {
    Bind(has_same_.get(), 1, title);
    Bind(has_same_.get(), 2, rout);
    return Count(has_same_.get());
  }
  long long Largest() { return Count(largest_.get()); }

  // Inserts or, with `replace`, updates the row; the SQLite result code.
  int Write(bool replace, long long id, const std::array<std::string, 5>& texts) {
    sqlite3_stmt* statement = replace ? update_.get() : insert_.get();
    sqlite3_bind_int64(statement, 1, id);
    for (int i = 0; i < 5; ++i) Bind(statement, i + 2, texts[static_cast<size_t>(i)]);
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

 private:
  bool Prepare(const std::string& sql, Statement* statement) {
    sqlite3_stmt* raw = nullptr;
    const bool ok = sqlite3_prepare_v2(db_, sql.c_str(), -1, &raw, nullptr) == SQLITE_OK;
    statement->reset(raw);
    return ok;
  }
  static void Bind(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }

  sqlite3* db_;
  bool ok_ = false;
  Statement has_id_, has_same_, largest_, insert_, update_;
};

}  // namespace

bool StoreEntries(const std::string& db_path, const std::string& file,
                  const std::vector<ImportedEntry>& entries, ImportMode mode, bool progress,
                  ImportCounts* counts, std::vector<std::string>* notes, std::string* error) {
  *counts = {};
  notes->clear();
  std::vector<std::array<std::string, 5>> stored;
  stored.reserve(entries.size());
  long long largest_in_file = 0;
  for (const ImportedEntry& entry : entries) {
    stored.push_back({StoredField(file, entry, "title", entry.title, notes),
                      StoredField(file, entry, "des", entry.des, notes),
                      StoredField(file, entry, "keywd", entry.keywd, notes), entry.edate,
                      StoredField(file, entry, "rout", entry.rout, notes)});
    largest_in_file = std::max(largest_in_file, entry.id);
  }

  Connection db(db_path);
  if (!db.ok()) {
    *error = db_path + ": " + db.status().message();
    return false;
  }
  if (Status begun = db.Exec("begin immediate"); !begun.ok()) {
    *error = db_path + ": " + begun.message();
    return false;
  }
  ImportStatements statements(db.handle());
  long long next_id = statements.ok() ? statements.Largest() : -1;
  bool ok = statements.ok() && next_id >= 0;
  if (!ok) *error = db_path + ": " + sqlite3_errmsg(db.handle());
  next_id = std::max(next_id, largest_in_file) + 1;
  size_t done = 0;
  size_t last_drawn = 0;
  for (size_t n = 0; ok && n < entries.size(); ++n) {
    const ImportedEntry& entry = entries[n];
    const std::array<std::string, 5>& texts = stored[n];
    const std::string where = Where(file, entry.line);
    long long id = entry.id;
    bool replace = false;
    if (mode == ImportMode::kSkipSame) {
      const long long same = statements.HasSame(texts[0], texts[4]);
      if (same > 0) {
        ++counts->skipped;
        continue;
      }
      ok = same == 0;
    }
    if (ok && id != 0) {
      const long long present = statements.HasId(id);
      ok = present >= 0;
      if (present > 0 && mode != ImportMode::kUpdate) {
        *error = where + "id " + std::to_string(id) + " already present";
        ok = false;
        break;
      }
      replace = present > 0;
    }
    if (ok && id == 0) {
      if (next_id > kMaxImportedId) {
        *error = where + "no id left: the next would be " + std::to_string(next_id);
        ok = false;
        break;
      }
      id = next_id++;
    }
    if (ok) ok = statements.Write(replace, id, texts) == SQLITE_OK;
    if (!ok) {
      *error = where + sqlite3_errmsg(db.handle());
      break;
    }
    ++(replace ? counts->replaced : counts->added);
    ++done;
    if (progress && (done - last_drawn >= entries.size() / 100 + 1 || done == entries.size())) {
      DrawProgress(done, entries.size());
      last_drawn = done;
    }
  }
  if (Status committed = ok ? db.Exec("commit") : Status(); !committed.ok()) {
    *error = db_path + ": " + committed.message();
    ok = false;
  }
  if (!ok) {
    if (progress && done > 0) std::fputc('\n', stderr);
    db.Exec("rollback");
    *counts = {};
    notes->clear();
  }
  return ok;
}

}  // namespace kelvanis
