/*
 * Copies what can still be read from a damaged entry database into a new file. The source is
 * opened read-only and immutable, and mcnt is scanned in rowid order. Each row that passes
 * RowProblem and has an id not seen before is inserted, within one transaction, into a fresh table
 * in an AtomicFile's temporary file. When a scan hits an unreadable page, Reader probes forward
 * for the next rowid whose seek works, and the scan restarts there with the gap recorded. The new
 * database must pass integrity_check and hold exactly the saved count before it is committed.
 */
#include "backup/salvage.h"

#include <sqlite3.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <set>

#include "store/atomic_file.h"
#include "store/schema.h"
#include "store/store.h"

namespace kelvanis {

namespace {

// Ids must fit in a signed 32-bit integer.
constexpr long long kMaxId = INT32_MAX;
// Fields are stored as hex text at two characters per byte, so this limit allows 1024 bytes per
// field.
constexpr size_t kMaxHexChars = 2 * 1024;

// Column names of the check's words, in the order of the select below
// after rowid.
constexpr const char* kColumns[] = {"id", "title", "des", "keywd", "edate", "rout"};

struct Handle {
  sqlite3* db = nullptr;
  // Closes the database on every return path; sqlite3_close_v2 accepts a null handle.
  ~Handle() { sqlite3_close_v2(db); }
};

struct Stmt {
  sqlite3_stmt* stmt = nullptr;
  ~Stmt() { sqlite3_finalize(stmt); }
};

// `path` as a file: URI, which opens the file as it lies: read-only,
// without locks and without a journal (immutable), so that nothing of the
// damaged file is changed, not even by a rollback.
std::string ImmutableUri(const std::string& path) {
  std::string uri = "file:";
  for (const char c : path) {
    // Percent-encodes the three characters that a file: URI would read as an escape, a query or a
    // fragment; for example, '?' becomes %3F.
    if (c == '%' || c == '?' || c == '#') {
      static const char kDigits[] = "0123456789ABCDEF";
      uri += '%';
      uri += kDigits[static_cast<unsigned char>(c) >> 4];
      uri += kDigits[c & 15];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

bool IsHexText(const std::string& text) {
  if (text.size() % 2 != 0) return false;
  for (const char c : text) {
    // Only lowercase hex digits are accepted, so uppercase text fails.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Number(const std::string& text, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

bool IsDate(const std::string& text) {
  if (text.size() != 19) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Expects the shape YYYY-MM-DD HH:MM:SS. Positions 4, 7, 10, 13 and 16 hold separators, which
    // may be any printable character that is neither a letter nor a digit; every other position
    // must be a digit.
    const bool digit_place = i != 4 && i != 7 && i != 10 && i != 13 && i != 16;
    if (digit_place != IsDigit(text[i])) return false;
    if (!digit_place &&
        (text[i] < ' ' || text[i] > '~' || std::isalpha(static_cast<unsigned char>(text[i])))) {
      return false;
    }
  }
  // Day 31 passes in any month and second 60 passes as a leap second; unlike IsStamp, the date is
  // not checked against the calendar.
  const int month = Number(text, 5, 2), day = Number(text, 8, 2);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && Number(text, 11, 2) < 24 &&
         Number(text, 14, 2) < 60 && Number(text, 17, 2) <= 60;
}

// The first row at or after a rowid, read by a seek of its own.
struct Probe {
  // kRow carries the rowid found, kEnd means no rows exist from that point on, and kUnreadable
  // means the seek itself failed.
  enum Outcome { kRow, kEnd, kUnreadable } outcome;
  long long rowid = 0;
};

class Reader {
 public:
  Reader(sqlite3* db, sqlite3_stmt* scan) : db_(db), scan_(scan) {}

  // Reuses the scan statement, so a probe resets any scan in progress; SalvageDatabase rebinds the
  // statement before each scan.
  Probe First(long long from) {
    sqlite3_reset(scan_);
    sqlite3_bind_int64(scan_, 1, from);
    const int rc = sqlite3_step(scan_);
    if (rc == SQLITE_ROW) return {Probe::kRow, sqlite3_column_int64(scan_, 0)};
    if (rc == SQLITE_DONE) return {Probe::kEnd, 0};
    return {Probe::kUnreadable, 0};
  }

  // The smallest rowid after `from` (which cannot be read) whose seek
  // reads again: doubling the step, then halving back.
  Probe NextReadable(long long from) {
    // Entries have positive rowids: a scan that fails from the very start
    // probes from 0 on.
    const long long base = from < 0 ? -1 : from;
    long long bad = from;
    long long good = 0;
    Probe found{Probe::kEnd, 0};
    // Exponential search: tries base+1, base+2, base+4 and so on, stopping at the first seek that
    // does not fail, and gives kEnd once the step would overflow.
    for (long long step = 1;; step *= 2) {
      if (base > LLONG_MAX - step || step > LLONG_MAX / 2) return {Probe::kEnd, 0};
      const Probe probe = First(base + step);
      if (probe.outcome != Probe::kUnreadable) {
        good = base + step;
        found = probe;
        break;
      }
      bad = base + step;
    }
    // Binary search between the last failing start and the first working one. For example, with
    // base 100, failures at 101, 102 and 104 and a read at 108, it tries 106 and then 105 or 107
    // until the two bounds are adjacent.
    while (good - bad > 1) {
      const long long middle = bad + (good - bad) / 2;
      const Probe probe = First(middle);
      if (probe.outcome == Probe::kUnreadable) {
        bad = middle;
      } else {
        good = middle;
        found = probe;
      }
    }
    // found holds the probe at `good`; its rowid may be larger than `good`, since it is the first
    // row at or after that point.
    return found;
  }

  sqlite3* db() const { return db_; }
  sqlite3_stmt* scan() const { return scan_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* scan_;
};

std::string Column(sqlite3_stmt* stmt, int index) {
  const unsigned char* text = sqlite3_column_text(stmt, index);
  // NULL columns become empty strings. The length comes from sqlite3_column_bytes, so bytes after
  // an embedded zero are kept.
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                       static_cast<size_t>(sqlite3_column_bytes(stmt, index)))
                         : std::string();
}

}  // namespace

std::string RowProblem(const std::vector<std::string>& values, bool id_is_integer) {
  const std::string& id = values[0];
  // An id stored as an integer passes this test directly; a text id must pass IsDecimalId, and an
  // empty id always fails.
  if (!(id_is_integer || IsDecimalId(id)) || id.empty()) return "id is not a whole number";
  // The length test runs before stoll, so stoll is never given more than 11 characters; for
  // example, "2147483648" passes that test but is refused by the range check.
  if (id.size() > 11 || std::stoll(id) < 1 || std::stoll(id) > kMaxId) {
    return "id " + id + " is not from 1 to 2147483647";
  }
  for (size_t i = 1; i < values.size(); ++i) {
    // Index 4 is edate, which may be empty. Every other field must be even-length lowercase hex of
    // at most kMaxHexChars characters.
    if (i == 4) {
      if (!values[i].empty() && !IsDate(values[i])) return "edate is not a date";
    } else if (!IsHexText(values[i])) {
      return std::string(kColumns[i]) + " is not hex text";
    } else if (values[i].size() > kMaxHexChars) {
      return std::string(kColumns[i]) + " is longer than 1024 bytes";
    }
  }
  return "";
}

SalvageResult SalvageDatabase(const std::string& damaged, const std::string& target) {
  SalvageResult result;
  // The target must not exist; at the end, Commit is called with Placing::kIfAbsent.
  if (FileExists(target)) {
    result.status = Status::Failed(target + ": exists; give a new file");
    return result;
  }
  if (result.status = CheckDatabaseFile(damaged); !result.status.ok()) return result;
  Handle from;
  int rc = sqlite3_open_v2(ImmutableUri(damaged).c_str(), &from.db,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  if (rc != SQLITE_OK) {
    result.status = Status::Unreadable(damaged + ": " + sqlite3_errstr(rc));
    return result;
  }
  Stmt scan;
  // typeof(id) separates integer ids from text ones, so that RowProblem can accept an integer id
  // without parsing it.
  rc = sqlite3_prepare_v2(from.db,
                          "select rowid, id, title, des, keywd, edate, rout, typeof(id) = "
                          "'integer' from mcnt where rowid >= ?1 order by rowid",
                          -1, &scan.stmt, nullptr);
  if (rc != SQLITE_OK) {
    result.status =
        Status::Damaged(damaged + ": the table mcnt cannot be found: " + sqlite3_errmsg(from.db) +
                        "; nothing could be saved");
    return result;
  }

  AtomicFile file(target, {.new_mode = PermissionsOf(damaged, 0600), .sync = true});
  if (result.status = file.status(); !result.status.ok()) return result;
  Handle to;
  Stmt insert;
  // journal_mode=memory keeps SQLite from writing a journal file beside the temporary file. All
  // inserts share one transaction, which is committed after the last scan.
  if (sqlite3_open_v2(file.temp_path().c_str(), &to.db, SQLITE_OPEN_READWRITE, nullptr) !=
          SQLITE_OK ||
      sqlite3_exec(to.db, "pragma journal_mode=memory", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(to.db, kCreateEntryTable, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(to.db, "begin", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(to.db,
                         "insert into mcnt (id, title, des, keywd, edate, rout) values "
                         "(?1, ?2, ?3, ?4, ?5, ?6)",
                         -1, &insert.stmt, nullptr) != SQLITE_OK) {
    result.status = Status::NotWritable(target + ": " + sqlite3_errmsg(to.db));
    return result;
  }

  Reader reader(from.db, scan.stmt);
  std::set<long long> ids;
  // LLONG_MIN makes the first scan start at the very first row, whatever its rowid.
  long long start = LLONG_MIN;
  bool read_any = false;     // by this scan
  bool read_before = false;  // by any scan
  long long last = 0;
  for (;;) {
    sqlite3_reset(scan.stmt);
    sqlite3_bind_int64(scan.stmt, 1, start);
    while ((rc = sqlite3_step(scan.stmt)) == SQLITE_ROW) {
      const long long rowid = sqlite3_column_int64(scan.stmt, 0);
      std::vector<std::string> values;
      for (int i = 1; i <= 6; ++i) values.push_back(Column(scan.stmt, i));
      read_any = read_before = true;
      last = rowid;
      std::string problem = RowProblem(values, sqlite3_column_int(scan.stmt, 7) != 0);
      const long long id = problem.empty() ? std::stoll(values[0]) : 0;
      // A later row with an id already saved is refused, so the row met first in rowid order wins.
      if (problem.empty() && !ids.insert(id).second) problem = "id " + values[0] + " twice";
      if (!problem.empty()) {
        result.refused.emplace_back(rowid, problem);
        continue;
      }
      sqlite3_reset(insert.stmt);
      sqlite3_bind_int64(insert.stmt, 1, id);
      for (int i = 1; i <= 5; ++i) {
        sqlite3_bind_text(insert.stmt, i + 1, values[static_cast<size_t>(i)].data(),
                          static_cast<int>(values[static_cast<size_t>(i)].size()),
                          SQLITE_TRANSIENT);
      }
      if (sqlite3_step(insert.stmt) != SQLITE_DONE) {
        result.status = Status::NotWritable(target + ": " + sqlite3_errmsg(to.db));
        return result;
      }
      ++result.saved;
      // saved_ids holds runs of consecutive ids; saving 5, 6, 7 and then 9 gives (5,7) and (9,9).
      // A run grows only when the next saved id is exactly one more than its end.
      if (!result.saved_ids.empty() && result.saved_ids.back().second + 1 == id) {
        result.saved_ids.back().second = id;
      } else {
        result.saved_ids.emplace_back(id, id);
      }
    }
    if (rc == SQLITE_DONE) break;
    // A page that cannot be read: on from the first rowid whose seek reads.
    const long long unreadable_from = read_any ? last + 1 : start;
    // There is no rowid beyond LLONG_MAX, so nothing is left to probe.
    if (read_any && last == LLONG_MAX) break;
    const Probe next = reader.NextReadable(unreadable_from);
    result.unreadable.push_back(
        {read_before ? last : 0, next.outcome == Probe::kRow ? next.rowid : 0});
    if (next.outcome != Probe::kRow) break;
    start = next.rowid;
    // The next scan reads that row first.
    read_any = false;
  }

  if (sqlite3_exec(to.db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK) {
    result.status = Status::NotWritable(target + ": " + sqlite3_errmsg(to.db));
    return result;
  }
  Stmt check;
  sqlite3_prepare_v2(to.db,
                     "select (select group_concat(integrity_check) from pragma_integrity_check), "
                     "(select count(*) from mcnt)",
                     -1, &check.stmt, nullptr);
  // The copy must pass integrity_check and hold exactly the number of rows counted as saved;
  // otherwise the function returns without calling Commit.
  if (sqlite3_step(check.stmt) != SQLITE_ROW || Column(check.stmt, 0) != "ok" ||
      sqlite3_column_int64(check.stmt, 1) != result.saved) {
    result.status = Status::Failed(target + ": the new database fails its check");
    return result;
  }
  // The statements are finalized and the handle closed before Commit, so the file is complete and
  // closed when it is moved into place. Setting the members to null keeps their destructors from
  // releasing them a second time.
  sqlite3_finalize(check.stmt);
  check.stmt = nullptr;
  sqlite3_finalize(insert.stmt);
  insert.stmt = nullptr;
  sqlite3_close_v2(to.db);
  to.db = nullptr;
  result.status = file.Commit(Placing::kIfAbsent);
  return result;
}

}  // namespace kelvanis
