#include "store/entries.h"

#include "codec/hex.h"
#include "codec/sjis.h"
#include "store/schema.h"
#include "store/store.h"

namespace kelvanis {

namespace {

bool SelectsAll(const std::string& key) { return key.empty() || key == kAllEntriesKey; }

// Runs the select of the six columns `sql`, with the LIKE pattern `pattern`
// bound when it is not empty, and calls `visit` with each row that `keep`
// accepts.
Status VisitQuery(const std::string& app_dir, const std::string& sql, const std::string& pattern,
                  const std::function<bool(const EntryRow&)>& keep, const EntryVisitor& visit,
                  const StoreOptions& options) {
  Connection db(DatabasePath(app_dir), options);
  if (!db.ok()) return db.status();
  Statement select(db, sql);
  if (!pattern.empty()) select.Bind(1, pattern);
  while (select.Step()) {
    const EntryRow row{select.Text(0), select.Text(1), select.Text(2),
                       select.Text(3), select.Text(4), select.Text(5)};
    if (!keep || keep(row)) visit(row);
  }
  return select.status();
}

}  // namespace

std::string EntryQuery(const std::string& key) {
  std::string sql = std::string("select ") + kEntryColumns + " from mcnt ";
  if (!SelectsAll(key)) sql += "where (keywd like ?) ";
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

Status VisitEntries(const std::string& app_dir, const std::string& typed_key,
                    const EntryVisitor& visit, const StoreOptions& options) {
  // No stored value is longer than kMaxStoredValueBytes, so a longer key
  // searches by its first bytes, cut as a stored value is cut.
  const std::string key = typed_key.substr(0, SjisPrefixLength(typed_key, kMaxStoredValueBytes));
  const std::string sql = EntryQuery(key);
  if (SelectsAll(key)) return VisitQuery(app_dir, sql, "", nullptr, visit, options);
  // The query compares hex text, which may match across a byte or a
  // character; keep only matches that start a character.
  std::string keywd;
  return VisitQuery(
      app_dir, sql, "%" + HexEncode(key) + "%",
      [&](const EntryRow& row) {
        keywd = HexDecode(row.keywd);
        return KeywordsContain(keywd, key);
      },
      visit, options);
}

Status VisitEntriesById(const std::string& app_dir, const EntryVisitor& visit,
                        const StoreOptions& options) {
  return VisitQuery(app_dir, std::string("select ") + kEntryColumns + " from mcnt order by id", "",
                    nullptr, visit, options);
}

}  // namespace kelvanis
