/*
 * Exercises MakeBackup and its neighbours on a data folder whose database holds 500 generated
 * entries. A backup is a checked copy in the backup folder, named by the clock's local time and
 * recorded in the manifest. These tests check that naming, the daily schedule, rotation over
 * weeks, and that files of the user's own are left alone. They also cover damaged databases,
 * failed writes, low disk space and a copy that gives way to other writers. Each test gets a fresh
 * TestFolder, so backups never carry over between tests.
 */
#include "backup/backup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "backup/backup_name.h"
#include "backup/manifest.h"
#include "tests/backup/backup_fixture.h"

namespace kelvanis {
namespace {

using testing::AddEntries;
using testing::LocalTime;
using testing::Mode;
using testing::Names;
using testing::ReadFile;
using testing::TestFolder;
using testing::WriteFile;

class BackupTest : public ::testing::Test {
 protected:
  // Every test starts from the same 500 entries; the counts of 500 asserted below rest on this.
  void SetUp() override {
    folder_.CreateDatabase();
    AddEntries(folder_, 500);
  }
  std::string backups() const { return BackupFolder(folder_.path()); }

  // The rows of the backup at `path`, as the test reads them itself.
  long long RowsOf(const std::string& path) {
    // -1 stays when CountEntries fails, so an unreadable copy shows as a wrong count as well as a
    // failed expectation.
    long long rows = -1;
    EXPECT_TRUE(CountEntries(path, &rows).ok()) << path;
    return rows;
  }

  // Names in the manifest's own order; the rotation test compares them, oldest first, with its
  // list of kept backups.
  std::vector<std::string> ManifestNames() {
    std::vector<ManifestLine> lines;
    EXPECT_TRUE(ReadManifest(backups(), &lines).ok());
    std::vector<std::string> names;
    for (const ManifestLine& line : lines) names.push_back(line.name);
    return names;
  }

  TestFolder folder_;
};

TEST_F(BackupTest, CopyIsCheckedNamedByTheClockWithTheDatabasesMode) {
  ::chmod(folder_.db().c_str(), 0640);
  const std::time_t now = LocalTime(2026, 11, 2, 9);
  const BackupResult made = MakeBackup(folder_.path(), BackupReason::kImport, now, {});
  ASSERT_TRUE(made.status.ok()) << made.status.ToString();
  // 2026-11-02 09:00:00 local time gives the stamp 20261102-090000.
  EXPECT_EQ(backups() + "kelvanis-20261102-090000.db", made.path);
  EXPECT_EQ(500, made.entries);
  EXPECT_EQ(500, RowsOf(made.path));
  EXPECT_EQ(0640, Mode(made.path));
  EXPECT_EQ(0700, Mode(backups()));
  EXPECT_EQ(folder_.Exec("select * from mcnt order by id"),
            testing::Query(made.path, "select * from mcnt order by id"));
  std::vector<ManifestLine> lines;
  ASSERT_TRUE(ReadManifest(backups(), &lines).ok());
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("kelvanis-20261102-090000.db", lines[0].name);
  EXPECT_EQ(500, lines[0].entries);
  EXPECT_EQ("import", lines[0].reason);

  // A second backup in the same second takes the next second's name.
  const BackupResult again = MakeBackup(folder_.path(), BackupReason::kDelete, now, {});
  ASSERT_TRUE(again.status.ok());
  EXPECT_EQ(backups() + "kelvanis-20261102-090001.db", again.path);
  EXPECT_EQ((std::vector<std::string>{"kelvanis-20261102-090000.db", "kelvanis-20261102-090001.db",
                                      kManifestName}),
            Names(backups()));
}

TEST_F(BackupTest, OneDailyBackupADay) {
  const BackupPolicy policy;
  EXPECT_TRUE(DailyBackupDue(folder_.path(), LocalTime(2026, 11, 2, 9), policy));
  ASSERT_TRUE(MakeBackup(folder_.path(), BackupReason::kDaily, LocalTime(2026, 11, 2, 9), policy)
                  .status.ok());
  // One backup at 09:00 covers the rest of 2 November, but 00:00 on the 3rd is a new day.
  EXPECT_FALSE(DailyBackupDue(folder_.path(), LocalTime(2026, 11, 2, 23), policy));
  EXPECT_TRUE(DailyBackupDue(folder_.path(), LocalTime(2026, 11, 3, 0), policy));
  EXPECT_FALSE(DailyBackupDue(folder_.path(), LocalTime(2026, 11, 3, 0), {0, 0}));
  // The day's backup removed by hand is made again.
  std::filesystem::remove(backups() + "kelvanis-20261102-090000.db");
  // Being due follows the day's file: once it is removed, the same day is due again.
  EXPECT_TRUE(DailyBackupDue(folder_.path(), LocalTime(2026, 11, 2, 23), policy));
}

TEST_F(BackupTest, RotationOverWeeksLeavesTheUsersFilesAlone) {
  std::filesystem::create_directory(backups());
  // A backup of the user's own with the program's name form, one written
  // with backup -o, and notes.
  const std::string own_copy = backups() + "kelvanis-20201010-101010.db";
  ASSERT_TRUE(CopyDatabase(folder_.db(), own_copy).status.ok());
  ASSERT_TRUE(CopyDatabase(folder_.db(), backups() + "before-move.db").status.ok());
  WriteFile(backups() + "notes.txt", "mine");
  // One backup a day from Sunday 1 November to Thursday 10 December.
  for (std::time_t day = LocalTime(2026, 11, 1); day <= LocalTime(2026, 12, 10); day += 86400) {
    const BackupResult made = MakeBackup(folder_.path(), BackupReason::kDaily, day, {});
    ASSERT_TRUE(made.status.ok() && made.rotation.ok()) << made.status.ToString();
  }
  // The last 7 days, and the Mondays that began the 3 weeks before.
  std::vector<std::string> kept = {"kelvanis-20261116-120000.db", "kelvanis-20261123-120000.db",
                                   "kelvanis-20261130-120000.db"};
  for (int day = 4; day <= 10; ++day)
    kept.push_back("kelvanis-202612" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                   "-120000.db");
  EXPECT_EQ(kept, ManifestNames());
  std::vector<std::string> expected = kept;
  expected.insert(expected.begin(), "kelvanis-20201010-101010.db");
  expected.insert(expected.begin(), "before-move.db");
  expected.push_back(kManifestName);
  expected.push_back("notes.txt");
  std::sort(expected.begin(), expected.end());
  // The user's copies, the manifest and notes.txt sit among the kept backups; Names sorts, so the
  // expected list is sorted too.
  EXPECT_EQ(expected, Names(backups()));
  EXPECT_EQ("mine", ReadFile(backups() + "notes.txt"));

  // The list: newest first, the user's file among them as not the
  // program's, with its entries counted.
  const std::vector<BackupInfo> listed = ListBackups(folder_.path());
  // Ten kept backups plus the user's kelvanis-20201010 copy make eleven; before-move.db and
  // notes.txt are not listed.
  ASSERT_EQ(kept.size() + 1, listed.size());
  EXPECT_EQ("20261210-120000", listed.front().stamp);
  EXPECT_TRUE(listed.front().own);
  EXPECT_EQ("daily", listed.front().reason);
  EXPECT_EQ("20201010-101010", listed.back().stamp);
  EXPECT_FALSE(listed.back().own);
  // The user's copy has no manifest line, so its 500 entries must come from reading the file
  // itself.
  EXPECT_EQ(500, listed.back().entries);
}

TEST_F(BackupTest, ADamagedDatabaseGivesNoBackupAndKeepsTheOlder) {
  const BackupResult first =
      MakeBackup(folder_.path(), BackupReason::kDaily, LocalTime(2026, 11, 1), {});
  ASSERT_TRUE(first.status.ok());
  // The first backup's bytes, to show that no failed attempt below touches it.
  const std::string first_bytes = ReadFile(first.path);
  for (testing::Damage damage : testing::kAllDamage) {
    TestFolder damaged;
    // Each kind of damage gets its own folder holding a copy of the same older backup.
    std::filesystem::copy(backups(), BackupFolder(damaged.path()));
    testing::MakeDamaged(damaged, damage);
    const BackupResult made =
        MakeBackup(damaged.path(), BackupReason::kDaily, LocalTime(2026, 12, 1), {1, 0});
    EXPECT_FALSE(made.status.ok()) << DamageName(damage);
    EXPECT_TRUE(made.status.bad_database()) << DamageName(damage) << made.status.ToString();
    // Damage beyond the pages SQLite reads to open the file shows in the
    // check of the copy, which says the database may be damaged.
    EXPECT_EQ(damage == testing::Damage::kLatePage, made.check_failed)
        << DamageName(damage) << made.status.ToString();
    // After each failure only the older backup and the manifest remain, so no partial copy is left
    // behind.
    EXPECT_EQ((std::vector<std::string>{"kelvanis-20261101-120000.db", kManifestName}),
              Names(BackupFolder(damaged.path())))
        << DamageName(damage);
    EXPECT_EQ(first_bytes, ReadFile(BackupFolder(damaged.path()) + "kelvanis-20261101-120000.db"));
  }
}

// A write of the copy that fails (the file size limit, as a full disk
// fails it) leaves no part of the copy and the older backups as they were.
TEST_F(BackupTest, AFailedWriteLeavesTheOlderBackups) {
  // Doubling to 1000 entries of 200 digits keeps the database far above the 64 KiB limit the child
  // sets.
  folder_.Exec("insert into mcnt select id + 500, title, des, keywd, edate, rout from mcnt");
  ASSERT_TRUE(
      MakeBackup(folder_.path(), BackupReason::kDaily, LocalTime(2026, 11, 1), {}).status.ok());
  const std::vector<std::string> before = Names(backups());
  const std::string manifest = ReadFile(backups() + kManifestName);
  // The file size limit and the ignored signal apply only in the child, so the parent's checks and
  // later tests keep normal limits.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const BackupResult made =
        MakeBackup(folder_.path(), BackupReason::kDaily, LocalTime(2026, 11, 2), {});
    const bool said = !made.status.ok() && made.status.code() == Status::Code::kNotWritable &&
                      made.status.message().find("cannot write the copy") != std::string::npos;
    // The child reports through its exit code, and _exit skips the test framework's exit handlers
    // in the forked copy.
    _exit(said ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent sees the folder and the manifest exactly as they were before the failed attempt.
  EXPECT_EQ(before, Names(backups()));
  EXPECT_EQ(manifest, ReadFile(backups() + kManifestName));
}

TEST_F(BackupTest, SkippedWhenItWouldLeaveLessThanATenthOfTheDiskFree) {
  struct Case {
    unsigned long long total, available;
    bool skipped;
  };
  const unsigned long long size = std::filesystem::file_size(folder_.db());
  // With total 100 x size, 11 x size free leaves 10 x size after the copy, exactly a tenth, so it
  // goes ahead; 10 x size free would leave 9 x size, less than a tenth, so it is skipped.
  const Case cases[] = {
      {100 * size, 20 * size, false},
      {100 * size, 11 * size, false},
      {100 * size, 10 * size, true},
      {100 * size, size / 2, true},
  };
  for (const Case& c : cases) {
    BackupOptions options;
    // The disk query is replaced, so each case decides the space MakeBackup sees.
    options.disk_space = [&](const std::string&) { return DiskSpace{c.total, c.available}; };
    const BackupResult made =
        MakeBackup(folder_.path(), BackupReason::kDaily, LocalTime(2026, 11, 1), {}, options);
    EXPECT_EQ(c.skipped, made.skipped) << c.available;
    EXPECT_EQ(c.skipped, !made.status.ok()) << c.available;
    if (c.skipped) {
      EXPECT_NE(std::string::npos, made.status.message().find("less than 10% of the disk free"))
          << made.status.message();
    }
    // Each case starts with no backup folder, so an earlier case's copy cannot change the outcome.
    std::filesystem::remove_all(backups());
  }
}

// Saves of another connection while a copy that gives way is made: they go
// through, and the copy is a whole state of the database all the same.
TEST_F(BackupTest, ACopyThatGivesWayLetsSavesThrough) {
  folder_.Exec("delete from mcnt");
  // 20000 larger entries make the copy take long enough for the writer to get in.
  AddEntries(folder_, 20000, 400);
  std::atomic<bool> done = false;
  std::atomic<int> saves = 0;
  // A second connection inserts about every 3 ms until the copy returns.
  std::thread writer([&] {
    while (!done) {
      folder_.Exec(
          "insert into mcnt (title, des, keywd, edate, rout) values ('61', '', '', "
          "'2026/11/01 00:00:00', '')");
      ++saves;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  BackupOptions options;
  options.give_way = true;
  const BackupResult made =
      MakeBackup(folder_.path(), BackupReason::kDaily, LocalTime(2026, 11, 1), {}, options);
  // Read before done is set, so the count covers saves made while the copy ran.
  const int saves_during = saves;
  done = true;
  writer.join();
  ASSERT_TRUE(made.status.ok()) << made.status.ToString();
  EXPECT_GT(saves_during, 0);
  EXPECT_LE(made.restarts, options.max_restarts + 1);
  // At least the 20000 starting entries, and exactly the rows the copy holds, so it is one whole
  // state.
  EXPECT_GE(made.entries, 20000);
  EXPECT_EQ(made.entries, RowsOf(made.path));
}

}  // namespace
}  // namespace kelvanis
