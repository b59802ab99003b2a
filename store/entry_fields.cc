#include "store/entry_fields.h"

#include <memory>

#include "codec/hex.h"
#include "store/schema.h"

namespace kelvanis {

namespace {

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// `sql` prepared on `db`; null with `rc` set when it cannot be.
Statement Prepare(const Connection& db, const std::string& sql, int* rc) {
  sqlite3_stmt* statement = nullptr;
  *rc = sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &statement, nullptr);
  return Statement(statement);
}

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text == nullptr
             ? std::string()
             : std::string(reinterpret_cast<const char*>(text),
                           static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

StoreResult NoEntry(long long id) {
  return {StoreStatus::kNotFound, "no entry with id " + std::to_string(id)};
}

}  // namespace

StoreResult TryEditEntryFields(const std::string& app_dir, long long id,
                               const FieldChanges& changes, std::time_t now, int busy_timeout_ms) {
  if (changes.empty()) return {StoreStatus::kFailed, "no field to change"};
  const std::pair<const char*, const std::optional<std::string>*> fields[] = {
      {"title", &changes.title},
      {"des", &changes.des},
      {"keywd", &changes.keywd},
      {"rout", &changes.rout}};
  std::string sql = "update mcnt set ";
  std::vector<std::string> values;
  for (const auto& [column, value] : fields) {
    if (!*value) continue;
    sql += std::string(column) + "=?,";
    values.push_back(StoredText(**value));
  }
  sql += "edate=? where id=?";
  values.push_back(DateText(now));

  Connection db(DatabasePath(app_dir), busy_timeout_ms);
  if (!db.ok()) return db.OpenResult();
  int rc = SQLITE_OK;
  Statement update = Prepare(db, sql, &rc);
  if (rc != SQLITE_OK) return db.ResultOf(rc);
  for (size_t i = 0; i < values.size(); ++i) {
    BindText(update.get(), static_cast<int>(i + 1), values[i]);
  }
  sqlite3_bind_int64(update.get(), static_cast<int>(values.size() + 1), id);
  rc = sqlite3_step(update.get());
  if (rc != SQLITE_DONE) return db.ResultOf(rc);
  if (sqlite3_changes(db.handle()) == 0) return NoEntry(id);
  return {};
}

StoreResult TryDeleteEntries(const std::string& app_dir, const std::vector<long long>& ids,
                             std::vector<Entry>* deleted, int busy_timeout_ms) {
  deleted->clear();
  Connection db(DatabasePath(app_dir), busy_timeout_ms);
  if (!db.ok()) return db.OpenResult();
  int rc = db.Exec("begin immediate");
  if (rc != SQLITE_OK) return db.ResultOf(rc);
  StoreResult result;
  Statement select =
      Prepare(db, std::string("select ") + kEntryColumns + " from mcnt where id=?", &rc);
  Statement remove;
  if (rc == SQLITE_OK) remove = Prepare(db, "delete from mcnt where id=?", &rc);
  for (size_t i = 0; rc == SQLITE_OK && result.ok() && i < ids.size(); ++i) {
    sqlite3_reset(select.get());
    sqlite3_bind_int64(select.get(), 1, ids[i]);
    rc = sqlite3_step(select.get());
    if (rc == SQLITE_DONE) {
      result = NoEntry(ids[i]);
      rc = SQLITE_OK;
      break;
    }
    if (rc != SQLITE_ROW) break;
    deleted->push_back(Entry{ColumnText(select.get(), 0), HexDecode(ColumnText(select.get(), 1)),
                             HexDecode(ColumnText(select.get(), 2)),
                             HexDecode(ColumnText(select.get(), 3)), ColumnText(select.get(), 4),
                             HexDecode(ColumnText(select.get(), 5))});
    sqlite3_reset(remove.get());
    sqlite3_bind_int64(remove.get(), 1, ids[i]);
    rc = sqlite3_step(remove.get());
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  select.reset();
  remove.reset();
  if (rc == SQLITE_OK && result.ok()) rc = db.Exec("commit");
  if (rc != SQLITE_OK) result = db.ResultOf(rc);
  if (!result.ok()) {
    db.Exec("rollback");
    deleted->clear();
  }
  return result;
}

}  // namespace kelvanis
