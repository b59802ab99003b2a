#include "store/store.h"

#include <climits>
#include <cstdint>

#include "codec/form.h"
#include "codec/hex.h"
#include "codec/sjis.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/statements.h"

namespace kelvanis {

std::string DatabasePath(const std::string& app_dir) { return app_dir + "kelvanis.db"; }

std::string DateText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
  return text;
}

int CollectRow(void* rows, int column_count, char** values, char** /*names*/) {
  std::string row;
  for (int i = 0; i < column_count; ++i) {
    if (i > 0) row += ";;";
    if (values[i] != nullptr) row += values[i];
  }
  static_cast<RowList*>(rows)->push_back(std::move(row));
  return 0;
}

RowList QueryRows(const std::string& app_dir, const std::string& sql) {
  RowList rows;
  Connection db(DatabasePath(app_dir));
  if (db.ok()) db.Exec(sql, CollectRow, &rows);
  return rows;
}

bool IsDecimalId(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == text.size()) return false;
  // The magnitude may reach 2^63 only for a negative number.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

std::string StoredText(std::string_view sjis) {
  return HexEncode(sjis.substr(0, SjisPrefixLength(sjis, kMaxStoredValueBytes)));
}

namespace {

// A form field as the entry stores it: picked by name, decoded, converted.
std::string PostedField(std::string_view form_body, std::string_view name) {
  return Utf8ToSjis(DecodedParam(form_body, name));
}

}  // namespace

PostedEntry ParsePostedEntry(std::string_view form_body) {
  return PostedEntry{PostedField(form_body, "id"), PostedField(form_body, "title"),
                     PostedField(form_body, "desc"), PostedField(form_body, "keywd"),
                     PostedField(form_body, "rout")};
}

std::string InsertStatement(long long id, const PostedEntry& entry, const std::string& date) {
  std::string sql = std::string("insert into mcnt (") + kEntryColumns + ") values(";
  sql += std::to_string(id);
  sql += ",'" + StoredText(entry.title) + "',";
  sql += "'" + StoredText(entry.desc) + "',";
  sql += "'" + StoredText(entry.keywd) + "',";
  sql += "'" + date + "',";
  sql += "'" + StoredText(entry.rout) + "')";
  return sql;
}

std::string UpdateStatement(const PostedEntry& entry, const std::string& date) {
  std::string sql = "update mcnt set ";
  sql += "title='" + StoredText(entry.title) + "',";
  sql += "des='" + StoredText(entry.desc) + "',";
  sql += "keywd='" + StoredText(entry.keywd) + "',";
  sql += "edate='" + date + "',";
  sql += "rout='" + StoredText(entry.rout) + "' ";
  sql += "where id=" + entry.id;
  return sql;
}

std::string DeleteStatement(const PostedEntry& entry) {
  return "delete from mcnt where id=" + entry.id;
}

namespace {

// The largest id of the table as a number; 0 for an empty table or an id
// that is not a decimal integer. SQLite sorts every text after every
// number, so where ids are stored as text max(id) may say 9 over 10; only
// then are all ids read as numbers.
StoreResult ReadLargestId(Connection& db, long long* max_id) {
  RowList rows;
  int rc = db.Exec("select typeof(m), m from (select max(id) m from mcnt)", CollectRow, &rows);
  if (rc == SQLITE_OK && !rows.empty()) {
    const std::string type = PickField(rows.front(), 0);
    if (type != "integer" && type != "null") {
      rows.clear();
      rc = db.Exec("select 'integer', max(cast(id as integer)) from mcnt", CollectRow, &rows);
    }
  }
  if (rc != SQLITE_OK) return db.ResultOf(rc);
  const std::string text = rows.empty() ? std::string() : PickField(rows.front(), 1);
  *max_id = IsDecimalId(text) ? std::stoll(text) : 0;
  return {};
}

StoreResult NoSuchEntry() { return {StoreStatus::kNotFound, "no such entry"}; }

// How a change of one entry ended: kNotFound when it touched no row.
StoreResult ChangeResult(const Connection& db, int rc) {
  if (rc != SQLITE_OK) return db.ResultOf(rc);
  if (sqlite3_changes(db.handle()) == 0) return NoSuchEntry();
  return {};
}

}  // namespace

StoreResult TryAddEntry(const std::string& app_dir, const std::string& form_body, int* id,
                        std::time_t now, int busy_timeout_ms) {
  const PostedEntry entry = ParsePostedEntry(form_body);
  Connection db(DatabasePath(app_dir), busy_timeout_ms);
  if (!db.ok()) return db.OpenResult();
  // The write lock is taken before the largest id is read, so no other
  // writer can insert between the two statements.
  int rc = db.Exec("begin immediate");
  if (rc != SQLITE_OK) return db.ResultOf(rc);
  long long max_id = 0;
  StoreResult result = ReadLargestId(db, &max_id);
  // The id is handed on as a 32-bit number; one that would not fit is not
  // stored at all.
  if (result.ok() && (max_id < static_cast<long long>(INT_MIN) - 1 || max_id >= INT_MAX)) {
    result = {StoreStatus::kFailed,
              "the next id (after " + std::to_string(max_id) + ") does not fit in 32 bits"};
  }
  if (result.ok()) {
    rc = db.Exec(InsertStatement(max_id + 1, entry, DateText(now)));
    if (rc == SQLITE_OK) rc = db.Exec("commit");
    result = db.ResultOf(rc);
  }
  if (!result.ok()) {
    db.Exec("rollback");
    return result;
  }
  *id = static_cast<int>(max_id + 1);
  return result;
}

int AddEntry(const std::string& app_dir, const std::string& form_body, std::time_t now) {
  int id = -1;
  return TryAddEntry(app_dir, form_body, &id, now).ok() ? id : -1;
}

StoreResult TryEditEntry(const std::string& app_dir, const std::string& form_body, std::time_t now,
                         int busy_timeout_ms) {
  const PostedEntry entry = ParsePostedEntry(form_body);
  if (!IsDecimalId(entry.id)) return NoSuchEntry();
  Connection db(DatabasePath(app_dir), busy_timeout_ms);
  if (!db.ok()) return db.OpenResult();
  return ChangeResult(db, db.Exec(UpdateStatement(entry, DateText(now))));
}

int EditEntry(const std::string& app_dir, const std::string& form_body, std::time_t now) {
  TryEditEntry(app_dir, form_body, now);
  return 1;
}

StoreResult TryDeleteEntry(const std::string& app_dir, const std::string& form_body,
                           int busy_timeout_ms) {
  const PostedEntry entry = ParsePostedEntry(form_body);
  if (!IsDecimalId(entry.id)) return NoSuchEntry();
  Connection db(DatabasePath(app_dir), busy_timeout_ms);
  if (!db.ok()) return db.OpenResult();
  return ChangeResult(db, db.Exec(DeleteStatement(entry)));
}

int DeleteEntry(const std::string& app_dir, const std::string& form_body) {
  TryDeleteEntry(app_dir, form_body);
  return 1;
}

Entry EntryFromRow(const std::string& row) {
  Entry entry;
  entry.id = PickField(row, 0);
  entry.title = HexDecode(PickField(row, 1));
  entry.des = HexDecode(PickField(row, 2));
  entry.keywd = HexDecode(PickField(row, 3));
  entry.edate = PickField(row, 4);
  entry.rout = HexDecode(PickField(row, 5));
  return entry;
}

StoreResult TryReadEntry(const std::string& app_dir, long long id, std::optional<Entry>* entry) {
  entry->reset();
  Connection db(DatabasePath(app_dir));
  if (!db.ok()) return db.OpenResult();
  RowList rows;
  const int rc =
      db.Exec(std::string("select ") + kEntryColumns + " from mcnt where id=" + std::to_string(id),
              CollectRow, &rows);
  if (rc != SQLITE_OK) return db.ResultOf(rc);
  if (!rows.empty()) *entry = EntryFromRow(rows.front());
  return StoreResult{};
}

std::optional<Entry> ReadEntry(const std::string& app_dir, long long id) {
  std::optional<Entry> entry;
  TryReadEntry(app_dir, id, &entry);
  return entry;
}

}  // namespace kelvanis
