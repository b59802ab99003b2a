#include "store/connection.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace kelvanis {

namespace {

Status StatusOfCode(int rc, const std::string& message) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return Status();
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Status::Busy(message);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return Status::Damaged(message);
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_NOLFS:
      return Status::Unreadable(message);
    case SQLITE_READONLY:
    case SQLITE_FULL:
      return Status::NotWritable(message);
    case SQLITE_INTERRUPT:
      return Status::Stopped(message);
    default:
      return Status::Failed(message);
  }
}

// SQLite's extended codes of a failed write, sync or truncation of the
// file or its journal.
bool IsWriteError(int extended) {
  switch (extended) {
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC:
    case SQLITE_IOERR_TRUNCATE:
    case SQLITE_IOERR_DELETE:
    case SQLITE_IOERR_BEGIN_ATOMIC:
    case SQLITE_IOERR_COMMIT_ATOMIC:
    case SQLITE_IOERR_ROLLBACK_ATOMIC:
      return true;
    default:
      return false;
  }
}

// The words of the busy status; kelvanis-db prints them as they are.
constexpr char kLockedText[] = "database is locked by another program; try again later";

// How many of the engine's steps run between two looks at the stop token.
constexpr int kStopCheckSteps = 1000;

// SQLite's progress handler: a non-zero answer interrupts the statement.
int StopRequested(void* stop) { return static_cast<std::stop_token*>(stop)->stop_requested(); }

// The words of a status of a stop that came before the file was opened, as
// SQLite words one that came later.
constexpr char kInterruptedText[] = "interrupted";

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Status CheckDatabaseFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return Status();
  const int error = errno;
  if (error == ENOENT || error == ENOTDIR) return Status::NoDatabase("no such database");
  return Status::Unreadable(std::strerror(error));
}

Connection::Connection(const std::string& path, const StoreOptions& options)
    : path_(path), stop_(options.stop) {
  if (stop_.stop_requested()) {
    status_ = Status::Stopped(kInterruptedText);
    return;
  }
  status_ = CheckDatabaseFile(path);
  if (!status_.ok()) return;
  // Without SQLITE_OPEN_CREATE a file that vanished meanwhile is not made.
  const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    status_ = StatusOf(rc);
    return;
  }
  sqlite3_busy_timeout(db_, options.busy_timeout_ms);
  if (stop_.stop_possible()) sqlite3_progress_handler(db_, kStopCheckSteps, StopRequested, &stop_);
  status_ = CheckTable();
}

Connection::~Connection() {
  // sqlite3_close_v2 accepts the handle of a failed open, and null, and
  // closes only once the last statement on it is finalized.
  sqlite3_close_v2(db_);
}

Status Connection::CheckTable() {
  // The first read of the file: a file that is not a database fails here.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, "select 1 from sqlite_master where type='table' and name='mcnt'",
                              -1, &stmt, nullptr);
  bool found = false;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    found = rc == SQLITE_ROW;
    if (found) rc = SQLITE_OK;
  }
  Status status = StatusOf(rc);
  sqlite3_finalize(stmt);
  if (status.ok() && !found) return Status::Damaged("no such table: mcnt");
  return status;
}

Status Connection::StatusOf(int rc) const {
  if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
    return StatusOfCode(rc, kLockedText);
  }
  const bool own = db_ != nullptr && sqlite3_errcode(db_) == (rc & 0xFF);
  const char* text = own ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  if (!own) return StatusOfCode(rc, text);
  // A write or sync that the system refused is not a file that cannot be
  // read: the file could not be written, and the errno says why (a full
  // disk at fsync, an I/O error).
  const int extended = sqlite3_extended_errcode(db_);
  const int error_number = sqlite3_system_errno(db_);
  if (IsWriteError(extended)) return Status::NotWritable(text).WithErrorNumber(error_number);
  if ((rc & 0xFF) == SQLITE_READONLY) {
    // Opened read-only (a write-protected file or a read-only mount).
    return Status::NotWritable(text).WithErrorNumber(error_number != 0 ? error_number : EROFS);
  }
  if ((rc & 0xFF) == SQLITE_FULL) {
    return Status::NotWritable(text).WithErrorNumber(error_number != 0 ? error_number : ENOSPC);
  }
  return StatusOfCode(extended, text);
}

Status Connection::Exec(const char* sql) {
  if (!ok()) return status_;
  return StatusOf(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

int Connection::ForEachRow(const std::string& sql, const std::function<bool(int, char**)>& visit) {
  if (!ok()) return SQLITE_MISUSE;
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  if (rc != SQLITE_OK) return rc;
  const int count = sqlite3_column_count(raw);
  std::vector<char*> columns(static_cast<size_t>(count));
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    for (int i = 0; i < count; ++i) {
      columns[static_cast<size_t>(i)] =
          reinterpret_cast<char*>(const_cast<unsigned char*>(sqlite3_column_text(raw, i)));
    }
    if (!visit(count, columns.data())) return SQLITE_ABORT;
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

Statement::Statement(Connection& db, std::string_view sql) : db_(db) {
  status_ = db.status();
  if (!status_.ok()) return;
  const int rc =
      sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) status_ = db.StatusOf(rc);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::Bind(int index, long long value) {
  if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
}

void Statement::Bind(int index, std::string_view text) {
  if (stmt_ != nullptr) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
}

bool Statement::Step() {
  if (!status_.ok() || stmt_ == nullptr) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) status_ = db_.StatusOf(rc);
  return false;
}

Status Statement::Run() {
  while (Step()) {
  }
  return status_;
}

std::string_view Statement::Text(int index) const {
  const unsigned char* text = sqlite3_column_text(stmt_, index);
  if (text == nullptr) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(text),
                          static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
}

int Statement::Type(int index) const { return sqlite3_column_type(stmt_, index); }

void Statement::Reset() {
  if (stmt_ == nullptr) return;
  sqlite3_reset(stmt_);
  status_ = Status();
}

}  // namespace kelvanis
