#include "store/entries.h"

#include "codec/hex.h"
#include "codec/sjis.h"
#include "store/schema.h"
#include "store/store.h"

namespace kelvanis {

namespace {

bool SelectsAll(const std::string& key) { return key.empty() || key == kAllEntriesKey; }

std::string_view Column(char** values, int index) {
  return values[index] != nullptr ? std::string_view(values[index]) : std::string_view();
}

// Runs `sql`, a select of the six columns, and calls `visit` with each row
// that `keep` accepts.
StoreResult VisitQuery(const std::string& app_dir, const std::string& sql,
                       const std::function<bool(const EntryRow&)>& keep,
                       const EntryVisitor& visit) {
  Connection db(DatabasePath(app_dir));
  if (!db.ok()) return db.OpenResult();
  const int rc = db.ForEachRow(sql, [&](int column_count, char** values) {
    if (column_count < 6) return false;
    const EntryRow row{Column(values, 0), Column(values, 1), Column(values, 2),
                       Column(values, 3), Column(values, 4), Column(values, 5)};
    if (!keep || keep(row)) visit(row);
    return true;
  });
  return db.ResultOf(rc);
}

}  // namespace

std::string EntryQuery(const std::string& key) {
  std::string sql = std::string("select ") + kEntryColumns + " from mcnt ";
  if (!SelectsAll(key)) sql += "where (keywd like '%" + HexEncode(key) + "%') ";
  sql += "order by edate desc";
  return sql;
}

bool KeywordsContain(std::string_view keywd, std::string_view key) {
  for (size_t i = 0; i < keywd.size(); i += SjisCharSize(keywd, i)) {
    if (keywd.compare(i, key.size(), key) != 0 || keywd.size() - i < key.size()) continue;
    // The match must also end between two characters, not inside a
    // reference.
    size_t end = i;
    while (end < i + key.size()) end += SjisCharSize(keywd, end);
    if (end == i + key.size()) return true;
  }
  return key.empty();
}

StoreResult VisitEntries(const std::string& app_dir, const std::string& typed_key,
                         const EntryVisitor& visit) {
  // No stored value is longer than kMaxStoredValueBytes, so a longer key
  // searches by its first bytes, cut as a stored value is cut.
  const std::string key = typed_key.substr(0, SjisPrefixLength(typed_key, kMaxStoredValueBytes));
  if (SelectsAll(key)) return VisitQuery(app_dir, EntryQuery(key), nullptr, visit);
  // The query compares hex text, which may match across a byte or a
  // character; keep only matches that start a character.
  std::string keywd;
  return VisitQuery(
      app_dir, EntryQuery(key),
      [&](const EntryRow& row) {
        keywd = HexDecode(row.keywd);
        return KeywordsContain(keywd, key);
      },
      visit);
}

StoreResult VisitEntriesById(const std::string& app_dir, const EntryVisitor& visit) {
  return VisitQuery(app_dir, std::string("select ") + kEntryColumns + " from mcnt order by id",
                    nullptr, visit);
}

}  // namespace kelvanis
