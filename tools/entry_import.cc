// StoreEntries (tools/entry_io.h): the one transaction of an import.
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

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
    ok_ = Prepare("select id, title, rout from mcnt", &rows_) &&
          Prepare("select max(cast(id as integer)) from mcnt", &largest_) &&
          Prepare("insert into mcnt (" + columns + ") values(?,?,?,?,?,?)", &insert_) &&
          Prepare("update mcnt set title=?2, des=?3, keywd=?4, edate=?5, rout=?6 where id=?1",
                  &update_);
  }
  bool ok() const { return ok_; }

  // The largest id, 0 for an empty table; -1 when the statement fails.
  long long Largest() {
    const long long largest =
        sqlite3_step(largest_.get()) == SQLITE_ROW ? sqlite3_column_int64(largest_.get(), 0) : -1;
    sqlite3_reset(largest_.get());
    return largest;
  }

  // Calls `visit` with the id (when it is stored as an integer) and the
  // title and route (when stored as text) of every row: the one read of the
  // whole table. The SQLite result code.
  int VisitRows(
      const std::function<void(std::optional<long long> id, std::optional<std::string_view> title,
                               std::optional<std::string_view> rout)>& visit) {
    sqlite3_stmt* statement = rows_.get();
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      visit(sqlite3_column_type(statement, 0) == SQLITE_INTEGER
                ? std::optional<long long>(sqlite3_column_int64(statement, 0))
                : std::nullopt,
            TextColumn(statement, 1), TextColumn(statement, 2));
    }
    sqlite3_reset(statement);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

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
  static std::optional<std::string_view> TextColumn(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
  }

  sqlite3* db_;
  bool ok_ = false;
  Statement rows_, largest_, insert_, update_;
};

// A title and a route in their stored form, the pair by which a bookmark
// is known to be present.
using TitleRoute = std::pair<std::string_view, std::string_view>;

struct TitleRouteHash {
  size_t operator()(const TitleRoute& key) const {
    const size_t first = std::hash<std::string_view>()(key.first);
    return first ^ (std::hash<std::string_view>()(key.second) + 0x9e3779b97f4a7c15ULL +
                    (first << 6) + (first >> 2));
  }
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
    if (mode != ImportMode::kNewIds) largest_in_file = std::max(largest_in_file, entry.id);
  }
  // What the table is asked about is known from the file: whether each id
  // of the file is taken, and, for bookmarks, whether each title and route
  // is present. One read of the table answers all of it, so that an import
  // costs the same for every entry however large the collection grows (and
  // the file needs no index the program does not make).
  std::unordered_map<long long, bool> id_taken;
  std::unordered_map<TitleRoute, bool, TitleRouteHash> same_present;
  for (size_t n = 0; n < entries.size(); ++n) {
    if (entries[n].id != 0 && mode != ImportMode::kNewIds) id_taken.emplace(entries[n].id, false);
    if (mode == ImportMode::kSkipSame)
      same_present.emplace(TitleRoute(stored[n][0], stored[n][4]), false);
  }

  Connection db(db_path);
  if (!db.ok()) {
    *error = db_path + ": " + db.status().message();
    return false;
  }
  // A failure of the database's own reads and writes is named by the
  // database file: no line of the input caused it.
  auto database_failed = [&](int rc) {
    *error = db_path + ": " + db.StatusOf(rc).message() + "; nothing was imported";
  };
  if (Status begun = db.Exec("begin immediate"); !begun.ok()) {
    *error = db_path + ": " + begun.message();
    return false;
  }
  ImportStatements statements(db.handle());
  long long next_id = statements.ok() ? statements.Largest() : -1;
  bool ok = statements.ok() && next_id >= 0;
  int read = ok ? SQLITE_OK : sqlite3_errcode(db.handle());
  if (ok) {
    read =
        statements.VisitRows([&](std::optional<long long> id, std::optional<std::string_view> title,
                                 std::optional<std::string_view> rout) {
          if (id) {
            if (auto it = id_taken.find(*id); it != id_taken.end()) it->second = true;
          }
          if (title && rout && !same_present.empty()) {
            if (auto it = same_present.find(TitleRoute(*title, *rout)); it != same_present.end()) {
              it->second = true;
            }
          }
        });
    ok = read == SQLITE_OK;
  }
  if (!ok) database_failed(read);
  next_id = std::max(next_id, largest_in_file) + 1;
  size_t done = 0;
  size_t last_drawn = 0;
  for (size_t n = 0; ok && n < entries.size(); ++n) {
    const ImportedEntry& entry = entries[n];
    const std::array<std::string, 5>& texts = stored[n];
    const std::string where = Where(file, entry.line);
    long long id = mode == ImportMode::kNewIds ? 0 : entry.id;
    bool replace = false;
    if (mode == ImportMode::kSkipSame) {
      bool& present = same_present[TitleRoute(texts[0], texts[4])];
      if (present) {
        ++counts->skipped;
        continue;
      }
      // A second link of the file with the same title and route finds this
      // one present, as it would find it in the table.
      present = true;
    }
    if (id != 0) {
      const bool present = id_taken[id];
      if (present && mode != ImportMode::kUpdate) {
        *error = where + "id " + std::to_string(id) +
                 " already present; nothing was imported (--new-ids gives every entry a new id, "
                 "--update replaces the entries whose ids are present)";
        ok = false;
        break;
      }
      replace = present;
    } else {
      if (next_id > kMaxImportedId) {
        *error = where + "no id left: the next would be " + std::to_string(next_id);
        ok = false;
        break;
      }
      id = next_id++;
    }
    if (const int rc = statements.Write(replace, id, texts); rc != SQLITE_OK) {
      database_failed(rc);
      ok = false;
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
    *error = db_path + ": " + committed.message() + "; nothing was imported";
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
