// A temporary program folder for one test, and direct access to its
// database that bypasses the code under test. The file helpers of
// tests/support/files.h come with it.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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
    // A search index being built beside the test may be reading.
    sqlite3_busy_timeout(handle, 10000);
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
    // A reader of the test's own (the search index prepared in the
    // background) may hold the file for a moment: wait for it.
    sqlite3_busy_timeout(db_, 10000);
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

// The ways a database file can be unusable, each made by MakeDamaged.
enum class Damage {
  kNotADatabase,  // bytes of no database at all
  kTruncated,     // a database of many entries cut in half
  kNoTable,       // a database without the table mcnt
  kLatePage,      // many entries, one of the last pages overwritten: the
                  // damage shows only after earlier rows were read
  kUnreadable,    // the file cannot be read (mode 000; for root, which reads
                  // any file, a folder in the file's place)
};
inline constexpr Damage kAllDamage[] = {Damage::kNotADatabase, Damage::kTruncated, Damage::kNoTable,
                                        Damage::kLatePage, Damage::kUnreadable};

inline const char* DamageName(Damage damage) {
  switch (damage) {
    case Damage::kNotADatabase:
      return "not a database";
    case Damage::kTruncated:
      return "truncated";
    case Damage::kNoTable:
      return "no table mcnt";
    case Damage::kLatePage:
      return "damaged late page";
    case Damage::kUnreadable:
      return "unreadable";
  }
  return "";
}

// Makes `folder`'s kelvanis.db (which must not exist) damaged as `damage`
// says.
inline void MakeDamaged(const TestFolder& folder, Damage damage) {
  const std::string db = folder.db();
  if (damage == Damage::kNotADatabase) {
    WriteFile(db, std::string(8192, 'x'));
    return;
  }
  if (damage == Damage::kNoTable) {
    folder.Exec("create table other (x)");
    return;
  }
  if (damage == Damage::kUnreadable && ::geteuid() == 0) {
    std::filesystem::create_directory(db);
    return;
  }
  folder.CreateDatabase();
  folder.Exec(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
      "insert into mcnt select i, hex(randomblob(100)), '', '6b', "
      "'2020/01/01 00:00:00', '' from n");
  const std::string bytes = ReadFile(db);
  if (damage == Damage::kTruncated) {
    WriteFile(db, bytes.substr(0, bytes.size() / 2));
  } else if (damage == Damage::kLatePage) {
    std::string damaged = bytes;
    const size_t page = 4096;
    damaged.replace((bytes.size() / page - 3) * page, page, std::string(page, '\xff'));
    WriteFile(db, damaged);
  } else {
    ::chmod(db.c_str(), 0);
  }
}

}  // namespace kelvanis::testing
