// kelvanis-db backup, backups and restore, and the backups the tool makes
// before a change of many entries.
#include <gtest/gtest.h>

#include <filesystem>

#include "backup/backup_name.h"
#include "backup/folder_claim.h"
#include "backup/manifest.h"
#include "tests/tools/tool_test.h"

namespace kelvanis {
namespace {

class BackupToolTest : public ToolTest {
 protected:
  // Each test starts from a collection of three entries, which the later checks see as ids 1, 2
  // and 3.
  void SetUp() override {
    ToolTest::SetUp();
    Init();
    for (const char* title : {"東京の宿", "大阪の店", "京都の寺"}) {
      ASSERT_EQ(0, Run({"add", "--title", title}).status);
    }
  }
  std::string backups() const { return BackupFolder(folder_.path()); }

  // The manifest's lines as "reason entries".
  std::vector<std::string> Recorded() {
    std::vector<ManifestLine> lines;
    // A manifest that cannot be read fails the test; the lines read so far are still returned.
    EXPECT_TRUE(ReadManifest(backups(), &lines).ok());
    std::vector<std::string> recorded;
    for (const ManifestLine& line : lines) {
      recorded.push_back(line.reason + " " + std::to_string(line.entries));
    }
    return recorded;
  }

  // Lists the ids of mcnt in order, each followed by a space, for example "1 2 3 ".
  std::string Titles() {
    std::string titles;
    for (const std::string& row : folder_.Exec("select id from mcnt order by id"))
      titles += row + " ";
    return titles;
  }
};

TEST_F(BackupToolTest, BackupListAndCopyElsewhere) {
  ::chmod(folder_.db().c_str(), 0600);
  const Result made = Run({"backup"});
  ASSERT_EQ(0, made.status) << made.err;
  // The tool prints the backup's path followed by one newline, which is cut off here.
  const std::string path = made.out.substr(0, made.out.size() - 1);
  EXPECT_TRUE(path.starts_with(backups() + "kelvanis-")) << path;
  EXPECT_NE(std::string::npos, made.err.find("backup of 3 entries checked")) << made.err;
  EXPECT_EQ(std::vector<std::string>{"backup 3"}, Recorded());

  const std::string elsewhere = io_.path() + "copy.db";
  ASSERT_EQ(0, Run({"backup", "-o", elsewhere}).status);
  struct stat st;
  ASSERT_EQ(0, ::stat(elsewhere.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  // A backup written elsewhere with -o adds no manifest line.
  EXPECT_EQ(std::vector<std::string>{"backup 3"}, Recorded());

  const Result listed = Run({"backups", "--json"});
  ASSERT_EQ(0, listed.status) << listed.err;
  const std::string name = path.substr(path.rfind('/') + 1);
  EXPECT_EQ("{\"date\":\"" + DateOfStamp(*StampOfName(name)) +
                "\",\"entries\":3,\"made_for\":\"backup\",\"program\":true,\"file\":\"" + name +
                "\",\"path\":\"" + path + "\"}\n",
            listed.out);
  const Result shown = RunOnTerminal({"backups"});
  EXPECT_NE(std::string::npos, shown.out.find("3 entries  " + name + "  (kelvanis-db backup)"))
      << shown.out;

  // An -o that names the live database is refused.
  ExpectError(Run({"backup", "-o", folder_.db()}), "is the database itself");
}

TEST_F(BackupToolTest, ImportAndDeletesOfManyAreBackedUpFirst) {
  WriteFile(io_.path() + "in.jsonl",
            "{\"id\":10,\"title\":\"名古屋\",\"des\":\"\",\"keywd\":\"\",\"edate\":\"2026/11/01 "
            "00:00:00\",\"rout\":\"\"}\n");
  const Result imported = Run({"import", io_.path() + "in.jsonl"});
  ASSERT_EQ(0, imported.status) << imported.err;
  EXPECT_EQ(std::vector<std::string>{"import 3"}, Recorded());
  // After the import the collection holds four entries; deleting one makes no backup, while
  // deleting two backs up the three then held, recorded as "delete 3".
  ASSERT_EQ(0, Run({"delete", "10"}).status);
  EXPECT_EQ(std::vector<std::string>{"import 3"}, Recorded());
  ASSERT_EQ(0, Run({"delete", "1", "2"}).status);
  EXPECT_EQ((std::vector<std::string>{"import 3", "delete 3"}), Recorded());

  // Off: no backups at all.
  WriteFile(folder_.path() + "kelvanis.ini", "[backup]\ndaily=0\nweekly=0\n");
  ASSERT_EQ(0, Run({"import", "--update", io_.path() + "in.jsonl"}).status);
  EXPECT_EQ((std::vector<std::string>{"import 3", "delete 3"}), Recorded());
}

TEST_F(BackupToolTest, RestoreByDateAllOrNone) {
  // Two backups on one day, whose date alone is ambiguous.
  std::filesystem::create_directory(backups());
  // Backups are written straight into the backup folder under stamped names: 09:00 holds three
  // entries, and 10:00, after two deletes, holds only id 3.
  ASSERT_EQ(0, Run({"backup", "-o", backups() + "kelvanis-20261101-090000.db"}).status);
  ASSERT_EQ(0, Run({"delete", "1", "2"}).status);
  ASSERT_EQ(0, Run({"backup", "-o", backups() + "kelvanis-20261101-100000.db"}).status);
  ASSERT_EQ("3 ", Titles());

  // The matches are listed newest first.
  ExpectError(Run({"restore", "20261101"}), "2 backups match: 20261101-100000 20261101-090000");
  ExpectError(Run({"restore", "20261102"}), "no backup of that date");
  ExpectError(Run({"restore", "yesterday"}), "not a date");
  {
    // A window on the folder.
    FolderClaim window(folder_.path(), FolderClaim::Kind::kWindow);
    ASSERT_TRUE(window.held());
    ExpectError(Run({"restore", "20261101-0900"}), "a Kelvanis window has this collection open");
    EXPECT_EQ("3 ", Titles());
  }
  // Date and time written in another form still pick the 09:00 backup, which brings back ids 1, 2
  // and 3.
  const Result restored = Run({"restore", "2026-11-01 09:00"});
  ASSERT_EQ(0, restored.status) << restored.err;
  EXPECT_EQ("1 2 3 ", Titles());
  EXPECT_NE(std::string::npos, restored.err.find("3 entries, made 2026/11/01 09:00:00; changes "
                                                 "after then are not in it"))
      << restored.err;
  EXPECT_NE(std::string::npos, restored.err.find("the collection before is kept as " +
                                                 folder_.db() + ".before-restore-"))
      << restored.err;
  // The collection of one entry was backed up before it was replaced.
  EXPECT_EQ((std::vector<std::string>{"delete 3", "restore 1"}), Recorded());

  // From a file, over a window, with --force.
  FolderClaim window(folder_.path(), FolderClaim::Kind::kWindow);
  // --force restores over the window claim, which is held to the end of the test, here from a file
  // path instead of a date.
  ASSERT_EQ(0, Run({"restore", "--force", backups() + "kelvanis-20261101-100000.db"}).status);
  EXPECT_EQ("3 ", Titles());
}

TEST_F(ToolTest, SalvageSaysWhatWasSavedAndWhatNot) {
  // Entries as the program stores them, one of the last pages overwritten.
  TestFolder damaged;
  damaged.CreateDatabase();
  // Each row holds 100 random bytes as 200 hexadecimal characters, so the table spans many pages.
  damaged.Exec(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
      "insert into mcnt select i, lower(hex(randomblob(100))), '', '6b', '2020/01/01 00:00:00', "
      "'' from n");
  std::string bytes = ReadFile(damaged.db());
  // The file is taken as 4096-byte pages, and the third page from the end is filled with 0xff
  // bytes: a file of 100 pages (409600 bytes) loses bytes 397312 to 401407.
  bytes.replace((bytes.size() / 4096 - 3) * 4096, 4096, std::string(4096, '\xff'));
  WriteFile(damaged.db(), bytes);
  const std::string saved = io_.path() + "saved.db";
  // No data folder is needed, nor touched.
  const Result result = RunRaw({KELVANIS_DB, "salvage", damaged.db(), "-o", saved});
  ASSERT_EQ(0, result.status) << result.err;
  EXPECT_TRUE(result.out.starts_with("saved ")) << result.out;
  // The report gives the count and the id range read, starting at 1, then the rowid after which
  // reading stopped, and nothing goes to stderr.
  EXPECT_NE(std::string::npos, result.out.find(" entries to " + saved + ": ids 1-")) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("\nnot read: the rows after rowid ")) << result.out;
  EXPECT_EQ("", result.err);
  // Salvage never writes over an existing output, and it refuses to run without -o.
  ExpectError(RunRaw({KELVANIS_DB, "salvage", damaged.db(), "-o", saved}), "exists");
  ExpectError(RunRaw({KELVANIS_DB, "salvage", damaged.db()}), "salvage needs -o NEW");
}

}  // namespace
}  // namespace kelvanis
