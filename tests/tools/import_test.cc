// StoreEntries, the writing half of kelvanis-db import, against a real
// database: how many table rows it reads for each imported entry. SQLite
// counts the rows that full table scans step through; an import that looked
// each entry up by a scan would read the table once per entry.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/store/test_folder.h"
#include "tools/entry_io.h"

namespace kelvanis {
namespace {

using testing::TestFolder;

// Rows stepped through by full table scans on every connection of the
// process, added up when each statement finishes.
long long g_scanned_rows = 0;

int CountScans(unsigned, void*, void* statement, void*) {
  g_scanned_rows += sqlite3_stmt_status(static_cast<sqlite3_stmt*>(statement),
                                        SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
  return 0;
}

int WatchConnection(sqlite3* db, const char**, const void*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, CountScans, nullptr);
  return SQLITE_OK;
}

class ImportScanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(WatchConnection));
  }
  static void TearDownTestSuite() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(WatchConnection));
  }
};

ImportedEntry Bookmark(int n) {
  ImportedEntry entry;
  entry.line = n;
  entry.title = "ページ " + std::to_string(n);
  entry.rout = "https://example.test/" + std::to_string(n);
  entry.edate = "2024/01/07 14:05:09";
  return entry;
}

TEST_F(ImportScanTest, ReadsTheTableOnceWhateverItsSize) {
  constexpr int kPresent = 400;  // entries in the table before the import
  constexpr int kImported = 400;
  const struct {
    const char* name;
    const char* table;  // how the table was made
    ImportMode mode;
    bool with_ids;      // the file's entries carry ids after the table's
    bool half_present;  // every second bookmark is in the table already
  } cases[] = {
      // Bookmarks are looked up by title and route, which no index covers.
      {"bookmarks",
       "create table mcnt (id integer primary key, title text, des text, keywd "
       "text, edate text, rout text)",
       ImportMode::kSkipSame, false, true},
      // A table as the original program's users made it: no declared
      // types, so no id is a key.
      {"untyped ids", "create table mcnt (id, title, des, keywd, edate, rout)", ImportMode::kAdd,
       true, false},
      {"untyped ids --update", "create table mcnt (id, title, des, keywd, edate, rout)",
       ImportMode::kUpdate, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    folder.Exec(c.table);
    std::vector<ImportedEntry> present;
    for (int n = 1; n <= kPresent; ++n) present.push_back(Bookmark(n));
    ImportCounts counts;
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(
        StoreEntries(folder.db(), "f", present, ImportMode::kAdd, false, &counts, &notes, &error))
        << error;

    std::vector<ImportedEntry> file;
    for (int n = 1; n <= kImported; ++n) {
      ImportedEntry entry = Bookmark(c.half_present && n % 2 == 0 ? n : kPresent + n);
      if (c.with_ids) entry.id = kPresent + n;
      file.push_back(entry);
    }
    g_scanned_rows = 0;
    ASSERT_TRUE(StoreEntries(folder.db(), "f", file, c.mode, false, &counts, &notes, &error))
        << error;
    EXPECT_EQ(c.half_present ? kImported / 2 : kImported, static_cast<int>(counts.added));
    EXPECT_EQ(c.half_present ? kImported / 2 : 0, static_cast<int>(counts.skipped));
    // A few reads of the whole table at most, not one per entry.
    EXPECT_LE(g_scanned_rows, 3 * (kPresent + kImported));
    EXPECT_EQ(std::to_string(kPresent + kImported - (c.half_present ? kImported / 2 : 0)),
              folder.Exec("select count(*) from mcnt")[0]);
  }
}

}  // namespace
}  // namespace kelvanis
