#include "store/store.h"

#include <climits>
#include <cstdint>

#include "codec/form.h"
#include "codec/hex.h"
#include "codec/sjis.h"
#include "store/connection.h"
#include "store/schema.h"

namespace kelvanis {

std::string DatabasePath(const std::string& app_dir) { return app_dir + "kelvanis.db"; }

std::string DateText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
  return text;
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

namespace {

// The statements of the entry operations; every value is bound.
const std::string kInsertSql =
    std::string("insert into mcnt (") + kEntryColumns + ") values(?,?,?,?,?,?)";
constexpr char kUpdateSql[] = "update mcnt set title=?,des=?,keywd=?,edate=?,rout=? where id=?";
constexpr char kDeleteSql[] = "delete from mcnt where id=?";
const std::string kSelectByIdSql = std::string("select ") + kEntryColumns + " from mcnt where id=?";

// The largest id of the table as a number; 0 for an empty table or an id
// that is not a decimal integer. SQLite sorts every text after every
// number, so where ids are stored as text max(id) may say 9 over 10; only
// then are all ids read as numbers.
Status ReadLargestId(Connection& db, long long* max_id) {
  std::string largest;
  bool numeric = true;
  {
    Statement max(db, "select typeof(m), m from (select max(id) m from mcnt)");
    if (max.Step()) {
      numeric = max.Text(0) == "integer" || max.Text(0) == "null";
      largest = max.Text(1);
    }
    if (!max.status().ok()) return max.status();
  }
  if (!numeric) {
    Statement cast(db, "select max(cast(id as integer)) from mcnt");
    largest = cast.Step() ? std::string(cast.Text(0)) : std::string();
    if (!cast.status().ok()) return cast.status();
  }
  *max_id = IsDecimalId(largest) ? std::stoll(largest) : 0;
  return Status();
}

// The posted id as a number, or why it is none.
Status PostedId(const PostedEntry& entry, long long* id) {
  if (!IsDecimalId(entry.id)) {
    return Status::InvalidId("id \"" + SjisToUtf8(entry.id) + "\" is not a decimal integer");
  }
  *id = std::stoll(entry.id);
  return Status();
}

Status NoSuchEntry(long long id) {
  return Status::NotFound("no entry with id " + std::to_string(id));
}

// How a change of entry `id` ended: kNotFound when it touched no row.
Status ChangeResult(const Connection& db, const Status& status, long long id) {
  if (!status.ok()) return status;
  if (sqlite3_changes(db.handle()) == 0) return NoSuchEntry(id);
  return Status();
}

// Binds the four stored texts of `entry` and the date to parameters
// `first`.. in the order title, des, keywd, date, rout.
void BindTexts(Statement& statement, int first, const PostedEntry& entry, const std::string& date) {
  statement.Bind(first, StoredText(entry.title));
  statement.Bind(first + 1, StoredText(entry.desc));
  statement.Bind(first + 2, StoredText(entry.keywd));
  statement.Bind(first + 3, date);
  statement.Bind(first + 4, StoredText(entry.rout));
}

// Runs `work` inside an immediate transaction: committed when it returns
// ok, rolled back otherwise.
template <typename Work>
Status InTransaction(Connection& db, Work work) {
  Status status = db.Exec("begin immediate");
  if (!status.ok()) return status;
  status = work();
  if (status.ok()) status = db.Exec("commit");
  if (!status.ok()) db.Exec("rollback");
  return status;
}

Entry EntryOf(const Statement& row) {
  Entry entry;
  entry.id = row.Text(0);
  entry.title = HexDecode(row.Text(1));
  entry.des = HexDecode(row.Text(2));
  entry.keywd = HexDecode(row.Text(3));
  entry.edate = row.Text(4);
  entry.rout = HexDecode(row.Text(5));
  return entry;
}

}  // namespace

Status TryAddEntry(const std::string& app_dir, const std::string& form_body, int* id,
                   std::time_t now, const StoreOptions& options) {
  const PostedEntry entry = ParsePostedEntry(form_body);
  Connection db(DatabasePath(app_dir), options);
  if (!db.ok()) return db.status();
  long long max_id = 0;
  // The write lock is taken before the largest id is read, so no other
  // writer can insert between the two statements.
  const Status status = InTransaction(db, [&] {
    Status read = ReadLargestId(db, &max_id);
    if (!read.ok()) return read;
    // The id is handed on as a 32-bit number; one that would not fit is not
    // stored at all.
    if (max_id < static_cast<long long>(INT_MIN) - 1 || max_id >= INT_MAX) {
      return Status::Failed("the next id (after " + std::to_string(max_id) +
                            ") does not fit in 32 bits");
    }
    Statement insert(db, kInsertSql);
    insert.Bind(1, max_id + 1);
    BindTexts(insert, 2, entry, DateText(now));
    return insert.Run();
  });
  if (status.ok()) *id = static_cast<int>(max_id + 1);
  return status;
}

int AddEntry(const std::string& app_dir, const std::string& form_body, std::time_t now) {
  int id = -1;
  return TryAddEntry(app_dir, form_body, &id, now).ok() ? id : -1;
}

Status TryEditEntry(const std::string& app_dir, const std::string& form_body, std::time_t now,
                    const StoreOptions& options) {
  const PostedEntry entry = ParsePostedEntry(form_body);
  long long id = 0;
  if (Status posted = PostedId(entry, &id); !posted.ok()) return posted;
  Connection db(DatabasePath(app_dir), options);
  if (!db.ok()) return db.status();
  Statement update(db, kUpdateSql);
  BindTexts(update, 1, entry, DateText(now));
  update.Bind(6, id);
  return ChangeResult(db, update.Run(), id);
}

int EditEntry(const std::string& app_dir, const std::string& form_body, std::time_t now) {
  TryEditEntry(app_dir, form_body, now);
  return 1;
}

Status TryDeleteEntry(const std::string& app_dir, const std::string& form_body,
                      const StoreOptions& options, std::string* deleted_title) {
  const PostedEntry entry = ParsePostedEntry(form_body);
  long long id = 0;
  if (Status posted = PostedId(entry, &id); !posted.ok()) return posted;
  Connection db(DatabasePath(app_dir), options);
  if (!db.ok()) return db.status();
  std::string title;
  const Status status = InTransaction(db, [&] {
    if (deleted_title != nullptr) {
      Statement select(db, "select title from mcnt where id=?");
      select.Bind(1, id);
      if (select.Step()) title = HexDecode(select.Text(0));
      if (!select.status().ok()) return select.status();
    }
    Statement remove(db, kDeleteSql);
    remove.Bind(1, id);
    return ChangeResult(db, remove.Run(), id);
  });
  if (status.ok() && deleted_title != nullptr) *deleted_title = std::move(title);
  return status;
}

int DeleteEntry(const std::string& app_dir, const std::string& form_body) {
  TryDeleteEntry(app_dir, form_body);
  return 1;
}

Status TryReadEntry(const std::string& app_dir, long long id, std::optional<Entry>* entry,
                    const StoreOptions& options) {
  entry->reset();
  Connection db(DatabasePath(app_dir), options);
  if (!db.ok()) return db.status();
  Statement select(db, kSelectByIdSql);
  select.Bind(1, id);
  if (select.Step()) *entry = EntryOf(select);
  if (!select.status().ok()) entry->reset();
  return select.status();
}

std::optional<Entry> ReadEntry(const std::string& app_dir, long long id) {
  std::optional<Entry> entry;
  TryReadEntry(app_dir, id, &entry);
  return entry;
}

}  // namespace kelvanis
