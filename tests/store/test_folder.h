// A temporary program folder for one test, and direct access to its
// database that bypasses the code under test. The file helpers of
// tests/support/files.h come with it.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "store/schema.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace kelvanis::testing {

class TestFolder {
 public:
  // Ends in "/".
  const std::string& path() const { return folder_.path(); }
  std::string db() const { return path() + "kelvanis.db"; }

  // Creates kelvanis.db with the table mcnt.
  void CreateDatabase() const { Exec(kCreateEntryTable); }

  // Runs `sql` on kelvanis.db (creating the file) and returns the rows, each
  // column text joined with "|", NULL as "NULL".
  std::vector<std::string> Exec(const std::string& sql) const {
    sqlite3* handle = nullptr;
    std::vector<std::string> rows;
    sqlite3_open(db().c_str(), &handle);
    char* message = nullptr;
    int rc = sqlite3_exec(
        handle, sql.c_str(),
        [](void* out, int n, char** values, char**) {
          std::string row;
          for (int i = 0; i < n; ++i) {
            if (i > 0) row += "|";
            row += values[i] != nullptr ? values[i] : "NULL";
          }
          static_cast<std::vector<std::string>*>(out)->push_back(row);
          return 0;
        },
        &rows, &message);
    std::string error = message != nullptr ? message : "";
    sqlite3_free(message);
    sqlite3_close(handle);
    if (rc != SQLITE_OK) throw std::runtime_error(sql + ": " + error);
    return rows;
  }

 private:
  TempFolder folder_;
};

// Another connection holding `db` locked with BEGIN EXCLUSIVE, so that no
// other connection can read or write it, until the object goes.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(const std::string& db) {
    sqlite3_open_v2(db.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (sqlite3_exec(db_, "begin exclusive", nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error("begin exclusive failed on " + db);
    }
  }
  ~ExclusiveLock() { sqlite3_close(db_); }  // rolls the transaction back
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace kelvanis::testing
