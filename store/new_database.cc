/*
 * Creates a fresh database file: an exclusive create claims the path, SQLite opens the now empty
 * file and creates the entry table, and a SQLite failure unlinks the file again so nothing is left
 * behind.
 */
#include "store/new_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>

#include "store/schema.h"

namespace kelvanis {

Status CreateDatabase(const std::string& path) {
  // O_EXCL: an existing file is never opened for writing.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return Status::Failed("already exists; left untouched");
    return Status::FromErrno("", errno);
  }
  ::close(fd);
  sqlite3* db = nullptr;
  std::string cause;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, kCreateEntryTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
    cause = db != nullptr ? sqlite3_errmsg(db) : "cannot open";
  }
  // Runs on every path, since a failed open can still leave a handle; closing null does nothing.
  sqlite3_close(db);
  if (cause.empty()) return Status::Ok();
  ::unlink(path.c_str());
  return Status::Failed(cause);
}

}  // namespace kelvanis
