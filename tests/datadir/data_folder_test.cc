// Where the data lives: the program folder, or the user's folder made and
// kept up to date from the installed files, on real temporary folders.
#include "datadir/data_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "router/status_text.h"
#include "tests/store/test_folder.h"
#include "tests/support/installed_tree.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using testing::InstalledTree;
using testing::ReadFile;
using testing::TestFolder;
using testing::WriteFile;

// Every file and folder below `root` with its content ("" for folders).
std::vector<std::string> Snapshot(const std::string& root) {
  std::vector<std::string> items;
  // The recursive listing comes in whatever order the file system gives, so the sort below is what
  // lets two snapshots of an unchanged tree compare equal.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    items.push_back(entry.path().string() + "=" +
                    (entry.is_regular_file() ? ReadFile(entry.path().string()) : ""));
  }
  std::sort(items.begin(), items.end());
  return items;
}

// Runs `sql` on the database at `path`; the first column of each row.
std::vector<std::string> Query(const std::string& path, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a query never makes a database file where none exists, so it cannot
  // create the very file a test checks for.
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  char* error = nullptr;
  sqlite3_exec(
      db, sql.c_str(),
      [](void* out, int, char** values, char**) {
        // Only the first column is kept; a NULL value becomes the text "NULL", so a row is never
        // dropped.
        static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "NULL");
        return 0;
      },
      &rows, &error);
  // A failed statement fails the test and prints SQLite's message; sqlite3_free below accepts the
  // null left by a success.
  EXPECT_EQ(nullptr, error) << error;
  sqlite3_free(error);
  sqlite3_close(db);
  return rows;
}

TEST(LocateDataFolderTest, ProgramFolderOrTheUsersDataFolder) {
  TestFolder root;
  InstalledTree tree(root.path());
  // A kelvanis.ini beside the executable in portable/ is what the first case expects to make that
  // folder the data folder, with portable true and no installed folder.
  fs::create_directories(root.path() + "portable");
  WriteFile(root.path() + "portable/kelvanis.ini", "");
  const std::string share = root.path() + "usr/share/kelvanis/";
  const std::string home_data = root.path() + "home/.local/share/kelvanis/";
  struct Case {
    const char* name;
    std::string exe;
    std::optional<std::string> data_home;
    DataFolder expected;
  };
  // An absolute XDG_DATA_HOME, with or without a final slash, gives tree.data(); unset, empty or
  // relative falls back to home/.local/share/kelvanis/, and every installed case reads from
  // usr/share/kelvanis/.
  const Case cases[] = {
      {"program folder",
       root.path() + "portable/kelvanis",
       root.path() + "data",
       {root.path() + "portable/", true, ""}},
      {"XDG_DATA_HOME", tree.bin() + "kelvanis", root.path() + "data", {tree.data(), false, share}},
      {"XDG_DATA_HOME with a slash",
       tree.bin() + "kelvanis",
       root.path() + "data/",
       {tree.data(), false, share}},
      {"XDG_DATA_HOME unset", tree.bin() + "kelvanis", std::nullopt, {home_data, false, share}},
      {"XDG_DATA_HOME empty", tree.bin() + "kelvanis", "", {home_data, false, share}},
      {"XDG_DATA_HOME relative", tree.bin() + "kelvanis", "data", {home_data, false, share}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets the variable anew, with nullopt for the unset case, so no case sees the value
    // the one before it left.
    tree.data_home().Set(c.data_home);
    const DataFolder folder = LocateDataFolder(c.exe);
    EXPECT_EQ(folder.dir, c.expected.dir);
    EXPECT_EQ(folder.portable, c.expected.portable);
    EXPECT_EQ(folder.installed, c.expected.installed);
  }
  // Locating only works out paths, so after all six cases neither the XDG folder nor the home
  // folder may exist.
  EXPECT_FALSE(fs::exists(root.path() + "data")) << "locating makes nothing";
  EXPECT_FALSE(fs::exists(root.path() + "home"));
}

class PrepareDataFolderTest : public ::testing::Test {
 protected:
  // Locating from the installed bin/ gives the user's data folder, with usr/share/kelvanis/ as its
  // installed source.
  DataFolder Installed() { return LocateDataFolder(tree_.bin() + "kelvanis"); }

  TestFolder root_;
  // This relies on tree_ being declared after root_, so that root_ already exists when tree_ takes
  // its path.
  InstalledTree tree_{root_.path()};
};

TEST_F(PrepareDataFolderTest, FirstStartMakesTheFolderFromTheInstalledFiles) {
  // Taken before preparing and compared afterwards, this shows that preparing only reads the
  // installed files.
  const std::vector<std::string> installed = Snapshot(root_.path() + "usr");
  EXPECT_TRUE(PrepareDataFolder(Installed()).ok());

  struct stat info;
  ASSERT_EQ(0, stat(tree_.data().c_str(), &info));
  // Only the permission bits are compared, and they must be exactly 0700: owner only.
  EXPECT_EQ(0700u, info.st_mode & 0777);
  EXPECT_EQ(InstalledTree::kSettings, ReadFile(tree_.data() + "kelvanis.ini"));
  EXPECT_EQ(InstalledTree::kStyle, ReadFile(tree_.data() + "page/sviewl.css"));
  EXPECT_EQ(InstalledTree::kScript, ReadFile(tree_.data() + "page/streetviewl.js"));
  // A new database has the mcnt table with no rows.
  EXPECT_EQ(std::vector<std::string>{"0"},
            Query(tree_.data() + "kelvanis.db", "select count(*) from mcnt"));
  EXPECT_EQ(installed, Snapshot(root_.path() + "usr")) << "nothing written under usr/";
  // page/ with its two assets, kelvanis.ini, kelvanis.db: no temporary file left.
  EXPECT_EQ(5u, Snapshot(tree_.data()).size());
}

TEST_F(PrepareDataFolderTest, LaterStartsKeepTheUsersFilesAndRefreshTheAssets) {
  EXPECT_TRUE(PrepareDataFolder(Installed()).ok());
  // The user's own changes...
  WriteFile(tree_.data() + "kelvanis.ini", "[common]\nhome_url=http://127.0.0.1:8000/\n");
  // The inserted row is how the later query shows the user's database was kept rather than made
  // again.
  Query(tree_.data() + "kelvanis.db", "insert into mcnt (id, title) values (1, '61')");
  WriteFile(tree_.data() + "page/home.html", "written by the program");
  // ... and a newer installed version: one asset changed, one lost here.
  const std::string new_style = "body { color: navy; }\n";
  // The installed style changes and the local script goes, so the next start must copy both assets
  // back from the installed files.
  WriteFile(tree_.share() + "page/sviewl.css", new_style);
  fs::remove(tree_.data() + "page/streetviewl.js");

  EXPECT_TRUE(PrepareDataFolder(Installed()).ok());
  EXPECT_EQ("[common]\nhome_url=http://127.0.0.1:8000/\n", ReadFile(tree_.data() + "kelvanis.ini"));
  EXPECT_EQ(std::vector<std::string>{"1|61"},
            Query(tree_.data() + "kelvanis.db", "select id || '|' || title from mcnt"));
  EXPECT_EQ("written by the program", ReadFile(tree_.data() + "page/home.html"));
  EXPECT_EQ(new_style, ReadFile(tree_.data() + "page/sviewl.css"));
  EXPECT_EQ(InstalledTree::kScript, ReadFile(tree_.data() + "page/streetviewl.js"));

  // What the user removed is made again; nothing else changes.
  fs::remove(tree_.data() + "kelvanis.ini");
  // With the settings and the database removed, the next start makes them both again from the
  // installed files, as on a first start.
  fs::remove(tree_.data() + "kelvanis.db");
  EXPECT_TRUE(PrepareDataFolder(Installed()).ok());
  EXPECT_EQ(InstalledTree::kSettings, ReadFile(tree_.data() + "kelvanis.ini"));
  EXPECT_EQ(std::vector<std::string>{"0"},
            Query(tree_.data() + "kelvanis.db", "select count(*) from mcnt"));
}

TEST_F(PrepareDataFolderTest, ProgramFolderIsUsedAsItStands) {
  const std::string dir = root_.path() + "portable/";
  fs::create_directories(dir + "page");
  WriteFile(dir + "kelvanis.ini", "");
  const std::vector<std::string> before = Snapshot(dir);
  EXPECT_TRUE(PrepareDataFolder(LocateDataFolder(dir + "kelvanis")).ok());
  // Nothing under the program folder changes, not even by a file added to page/.
  EXPECT_EQ(before, Snapshot(dir));
  // Preparing the program folder never makes the user's data folder.
  EXPECT_FALSE(fs::exists(tree_.data()));
}

// Each failure names the folder or file at fault, in both languages.
TEST_F(PrepareDataFolderTest, FailuresNameThePath) {
  // arrange sets up the broken case and returns the folder to prepare; path is the folder or file
  // the failure must name, japanese a fragment of the Japanese text, and reason the English
  // message after the path.
  struct Case {
    const char* name;
    std::function<DataFolder()> arrange;
    std::string path;
    std::string japanese;
    std::string reason;
  };
  // blocked is a plain file, so making a data folder below it fails with Not a directory.
  const std::string blocked = root_.path() + "blocked";
  const std::string portable = root_.path() + "portable/";
  const Case cases[] = {
      {"data home is a file",
       [&] {
         WriteFile(blocked, "");
         tree_.data_home().Set(blocked + "/data");
         return Installed();
       },
       blocked, "を作成できません", "cannot make the data folder: Not a directory"},
      {"installed files missing",
       [&] {
         // bin/ exists with no share/ beside it, so the installed files are looked for in
         // moved/share/kelvanis/ and are not there.
         fs::create_directories(root_.path() + "moved/bin");
         return LocateDataFolder(root_.path() + "moved/bin/kelvanis");
       },
       root_.path() + "moved/share/kelvanis/", "が見つかりません",
       "the installed files (kelvanis.ini and page/) are missing"},
      {"program folder without page/",
       [&] {
         // The settings file marks this as a program folder, but with page/ absent a write into it
         // fails with No such file or directory.
         fs::create_directories(portable);
         WriteFile(portable + "kelvanis.ini", "");
         return LocateDataFolder(portable + "kelvanis");
       },
       portable + "page/", "に書き込めません",
       "cannot write in the data folder: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DataFolder folder = c.arrange();
    const DataFolderStatus problem = PrepareDataFolder(folder);
    ASSERT_FALSE(problem.ok());
    EXPECT_EQ(c.path, problem.path);
    const std::string japanese = DataFolderProblemText(problem);
    EXPECT_NE(std::string::npos, japanese.find(c.path)) << japanese;
    EXPECT_NE(std::string::npos, japanese.find(c.japanese)) << japanese;
    // The English message is always the path, a colon and a space, then the reason.
    EXPECT_EQ(c.path + ": " + c.reason, problem.status.message());
  }
  // None of the failing cases makes the user's data folder.
  EXPECT_FALSE(fs::exists(tree_.data()));
}

}  // namespace
}  // namespace kelvanis
