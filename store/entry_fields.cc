/*
 * Changes and deletes rows of the mcnt table, each call opening its own Connection. An edit
 * rewrites only the fields it is given and always sets edate to `now`. A deletion removes several
 * ids in one transaction and hands back the decoded entries it removed, or none if any id fails.
 */
#include "store/entry_fields.h"

#include "codec/hex.h"
#include "store/schema.h"

namespace kelvanis {

namespace {

Status NoEntry(long long id) { return Status::NotFound("no entry with id " + std::to_string(id)); }

}  // namespace

Status TryEditEntryFields(const std::string& app_dir, long long id, const FieldChanges& changes,
                          std::time_t now, const StoreOptions& options) {
  if (changes.empty()) return Status::Failed("no field to change");
  const std::pair<const char*, const std::optional<std::string>*> fields[] = {
      {"title", &changes.title},
      {"des", &changes.des},
      {"keywd", &changes.keywd},
      {"rout", &changes.rout}};
  std::string sql = "update mcnt set ";
  std::vector<std::string> values;
  // With title and keywd given, sql becomes "update mcnt set title=?,keywd=?,edate=? where id=?"
  // and values holds the two texts and the date, so the id binds at 4.
  for (const auto& [column, value] : fields) {
    if (!*value) continue;
    sql += std::string(column) + "=?,";
    values.push_back(StoredText(**value));
  }
  sql += "edate=? where id=?";
  values.push_back(DateText(now));

  Connection db(DatabasePath(app_dir), options);
  if (!db.ok()) return db.status();
  Statement update(db, sql);
  for (size_t i = 0; i < values.size(); ++i) update.Bind(static_cast<int>(i + 1), values[i]);
  update.Bind(static_cast<int>(values.size() + 1), id);
  if (Status status = update.Run(); !status.ok()) return status;
  // An update that matches no row still runs ok, so zero changed rows means no entry has that id.
  if (sqlite3_changes(db.handle()) == 0) return NoEntry(id);
  return Status();
}

Status TryDeleteEntries(const std::string& app_dir, const std::vector<long long>& ids,
                        std::vector<Entry>* deleted, const StoreOptions& options) {
  deleted->clear();
  Connection db(DatabasePath(app_dir), options);
  if (!db.ok()) return db.status();
  // Takes the write lock before the first select, so no other writer changes a row between its
  // select and its delete; a lock held too long fails here as kBusy.
  Status result = db.Exec("begin immediate");
  if (!result.ok()) return result;
  {
    Statement select(db, std::string("select ") + kEntryColumns + " from mcnt where id=?");
    Statement remove(db, "delete from mcnt where id=?");
    for (size_t i = 0; result.ok() && i < ids.size(); ++i) {
      select.Reset();
      select.Bind(1, ids[i]);
      // A missing id, including one listed twice and so already deleted, ends the batch as
      // NotFound, and every deletion is rolled back.
      if (!select.Step()) {
        result = select.status().ok() ? NoEntry(ids[i]) : select.status();
        break;
      }
      deleted->push_back(Entry{std::string(select.Text(0)), HexDecode(select.Text(1)),
                               HexDecode(select.Text(2)), HexDecode(select.Text(3)),
                               std::string(select.Text(4)), HexDecode(select.Text(5))});
      remove.Reset();
      remove.Bind(1, ids[i]);
      result = remove.Run();
    }
  }
  if (result.ok()) result = db.Exec("commit");
  // On any failure nothing stays deleted, so the caller gets an empty list.
  if (!result.ok()) {
    db.Exec("rollback");
    deleted->clear();
  }
  return result;
}

}  // namespace kelvanis
