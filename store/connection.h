// One connection to the entry database, owned for the length of one
// operation, and the prepared statements that run on it.
//
// A Connection opens the file only when it already exists, never creating
// it, and read-write (a write-protected file opens read-only), so that SQLite
// can roll back the hot journal of a writer that crashed. It then checks that
// the file is a database with the table mcnt, so that a damaged file is
// named as such (Status::kDamaged) before any statement could read it as an
// empty collection. Every connection waits for a lock held by another
// process (a second instance, a backup) up to the busy timeout of its
// StoreOptions; one held longer is reported as kBusy, never taken for an
// empty result. A connection given a stop token (StoreOptions::stop) ends
// its statements soon after another thread requests the stop: they fail as
// kStopped, never as an ok or shortened result. The handle is closed when
// the Connection goes out of scope, also after a failed open.
//
// Every value reaches a statement as a bound parameter; every result is read
// column by column.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "store/status.h"

namespace kelvanis {

// How long the program waits for a lock held by another connection, unless
// the caller chooses otherwise.
inline constexpr int kBusyTimeoutMs = 5000;

// What the caller of a store operation chooses.
struct StoreOptions {
  StoreOptions() = default;
  explicit StoreOptions(int wait_ms) : busy_timeout_ms(wait_ms) {}

  // How long a connection waits for a lock held by another connection
  // before the operation ends as kBusy; 0 does not wait.
  int busy_timeout_ms = kBusyTimeoutMs;
  // Once a stop is requested on it, the operation ends as kStopped: at
  // once when it has not opened the file yet, else within a few thousand
  // steps of SQLite's engine. An empty token never stops.
  std::stop_token stop;
};

class Connection {
 public:
  // Opens the database file at `path` (the path bytes as they are) when a
  // file exists there; status() says how that went.
  explicit Connection(const std::string& path, const StoreOptions& options = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // True when the file existed, opened and holds the table mcnt.
  bool ok() const { return status_.ok(); }
  // Why the connection is not ok(): kNoDatabase, kUnreadable, kDamaged,
  // kBusy (the check of the table met a lock) or kStopped. Like every Status of the
  // store, its message names the cause without the path, which the caller
  // knows.
  const Status& status() const { return status_; }
  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }

  // The Status of SQLite result code `rc` of a call on this connection:
  // SQLITE_BUSY and SQLITE_LOCKED are kBusy; SQLITE_NOTADB and
  // SQLITE_CORRUPT kDamaged; a failed write, sync or truncation
  // (SQLITE_IOERR_WRITE, _FSYNC and their like), SQLITE_READONLY and
  // SQLITE_FULL kNotWritable, with the errno SQLite saw (error_number());
  // SQLITE_CANTOPEN, any other SQLITE_IOERR, SQLITE_PERM, SQLITE_AUTH and
  // SQLITE_NOLFS kUnreadable; SQLITE_INTERRUPT (a requested stop)
  // kStopped; any other error kFailed. The message is SQLite's own ("file
  // is not a database").
  Status StatusOf(int rc) const;

  // Runs one statement without parameters or results ("begin immediate",
  // "commit"). Does nothing and returns status() when the connection is not
  // ok().
  Status Exec(const char* sql);

  // Prepares `sql` and calls `visit` with the column count and the column
  // texts (null for NULL) of every row, in delivery order. `visit` returns
  // false to stop. An exception that `visit` throws ends the statement and
  // passes to the caller. Returns the SQLite result code: SQLITE_OK when
  // every row was visited, SQLITE_ABORT when `visit` stopped; StatusOf
  // turns it into a Status.
  int ForEachRow(const std::string& sql, const std::function<bool(int, char**)>& visit);

 private:
  Status CheckTable();

  std::string path_;
  // Read by SQLite's progress handler; it lives as long as the handle.
  std::stop_token stop_;
  sqlite3* db_ = nullptr;
  Status status_;
};

// One prepared statement on an open connection, finalized when it goes.
//
//   Statement select(db, "select title from mcnt where id=?");
//   select.Bind(1, id);
//   while (select.Step()) Use(select.Text(0));
//   if (!select.status().ok()) ...
class Statement {
 public:
  // Prepares `sql` on `db`; status() says when that failed (also when `db`
  // is not ok()), and Step then returns false at once.
  Statement(Connection& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Bind parameter `index` (from 1). A text is copied.
  void Bind(int index, long long value);
  void Bind(int index, std::string_view text);

  // Moves to the next row: true when there is one. False at the end or on
  // an error, which status() then names; a row delivered before an error
  // must not be taken as a whole result.
  bool Step();

  // Runs the statement to its end, as for a change: status().
  Status Run();

  // Column `index` (from 0) of the current row: its text (NULL as ""),
  // valid until the next Step, and its SQLite type (SQLITE_NULL, ...).
  std::string_view Text(int index) const;
  int Type(int index) const;

  // Ok until preparing or a step failed.
  const Status& status() const { return status_; }

  // Starts again from the first row, keeping the bound values.
  void Reset();

 private:
  Connection& db_;
  sqlite3_stmt* stmt_ = nullptr;
  Status status_;
};

// How the file at `path` looks before it is opened: ok when a file exists
// there, kNoDatabase when nothing does, kUnreadable when the folder cannot
// be searched (with the system's words).
Status CheckDatabaseFile(const std::string& path);

// True when a file (of any kind) exists at `path`.
bool FileExists(const std::string& path);

}  // namespace kelvanis
