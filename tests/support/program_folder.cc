/*
 * Builds a program folder inside a TempFolder and gives tests their own connection to its
 * kelvanis.db. Each Exec or Query opens a new connection through Open, runs the whole statement
 * text, reports an error as a failed expectation without stopping the test, and closes the
 * connection on return.
 */
#include "tests/support/program_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>

#include "store/schema.h"

namespace kelvanis::testing {

namespace {

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

Database Open(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open(path.c_str(), &db);
  // The unique_ptr closes the handle on every return path, also when opening failed and sqlite
  // still handed back a handle.
  Database owned(db);
  EXPECT_EQ(rc, SQLITE_OK) << path;
  // The window's search index, prepared in the background, may be reading.
  sqlite3_busy_timeout(db, 10000);
  return owned;
}

int AppendRow(void* rows, int count, char** values, char**) {
  std::string row;
  for (int i = 0; i < count; ++i) {
    if (i) row += '|';
    // A NULL column adds nothing, so it reads as an empty field: NULL in the middle of three
    // columns gives "a||c".
    if (values[i]) row += values[i];
  }
  static_cast<std::vector<std::string>*>(rows)->push_back(row);
  return 0;
}

}  // namespace

// dir_ is built from root_.path(), which works only because root_ is declared before dir_ and so
// is constructed first.
ProgramFolder::ProgramFolder(const std::string& name) : dir_(root_.path() + name + "/") {
  std::filesystem::create_directories(dir_ + "page");
  WriteFile(dir_ + "kelvanis.ini", "[common]\r\n");
  Exec(kCreateEntryTable);
}

void ProgramFolder::Exec(const std::string& sql) const {
  Database db = Open(dir_ + "kelvanis.db");
  char* error = nullptr;
  int rc = sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
  sqlite3_free(error);
}

std::vector<std::string> ProgramFolder::Query(const std::string& sql) const {
  std::vector<std::string> rows;
  Database db = Open(dir_ + "kelvanis.db");
  char* error = nullptr;
  int rc = sqlite3_exec(db.get(), sql.c_str(), AppendRow, &rows, &error);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
  sqlite3_free(error);
  return rows;
}

void ProgramFolder::BlockPageFolder() const {
  std::filesystem::remove_all(dir_ + "page");
  WriteFile(dir_ + "page", "not a folder");
}

void ProgramFolder::RestorePageFolder() const {
  std::filesystem::remove_all(dir_ + "page");
  std::filesystem::create_directories(dir_ + "page");
}

}  // namespace kelvanis::testing
