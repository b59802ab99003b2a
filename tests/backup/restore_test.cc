/*
 * Tests RestoreBackup against a collection that is healthy, damaged, missing, a directory or
 * unreadable, and against backups that fail their check. The fixture makes one daily backup of 300
 * entries and keeps that backup's rows as the expected content after a restore. Each test then
 * checks the result's fields, the files left in the folder, the manifest and the rows that can be
 * read afterwards. A healthy collection is backed up with reason "restore" and moved aside under
 * ".before-restore-"; a damaged one is moved aside unchanged under ".damaged-", and no journal is
 * left beside the restored file.
 */
#include "backup/restore.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backup/backup_name.h"
#include "backup/manifest.h"
#include "tests/backup/backup_fixture.h"

namespace kelvanis {
namespace {

using testing::AddEntries;
using testing::LocalTime;
using testing::Names;
using testing::Query;
using testing::ReadFile;
using testing::TestFolder;
using testing::WriteFile;

class RestoreTest : public ::testing::Test {
 protected:
  // The database must be created and filled before MakeBackup runs, and the expected rows are read
  // from the backup file itself rather than from the live collection.
  void SetUp() override {
    folder_.CreateDatabase();
    AddEntries(folder_, 300);
    const BackupResult made =
        MakeBackup(folder_.path(), BackupReason::kDaily, LocalTime(2026, 11, 1), {});
    // A fatal failure here ends SetUp, so no test runs against a fixture that has no backup.
    ASSERT_TRUE(made.status.ok());
    backup_ = made.path;
    backup_rows_ = Query(backup_, "select * from mcnt order by id");
  }

  // Builds the expected aside path from the database path, a kind and that day's stamp; for
  // example, Aside(".before-restore-", 2) is folder_.db() + ".before-restore-" +
  // TimeStamp(LocalTime(2026, 11, 2)).
  std::string Aside(const char* kind, int day) const {
    return folder_.db() + kind + TimeStamp(LocalTime(2026, 11, day));
  }

  TestFolder folder_;
  std::string backup_;
  std::vector<std::string> backup_rows_;
};

TEST_F(RestoreTest, AHealthyCollectionIsBackedUpAndMovedAside) {
  // A mass delete to undo.
  folder_.Exec("delete from mcnt where id > 10");
  const std::vector<std::string> after_delete = folder_.Exec("select * from mcnt order by id");
  const RestoreResult restored = RestoreBackup(folder_.path(), backup_, LocalTime(2026, 11, 2), {});
  ASSERT_TRUE(restored.status.ok()) << restored.status.ToString();
  EXPECT_EQ(300, restored.entries);
  EXPECT_FALSE(restored.was_damaged);
  EXPECT_EQ(backup_rows_, folder_.Exec("select * from mcnt order by id"));
  EXPECT_EQ(Aside(".before-restore-", 2), restored.moved_aside);
  EXPECT_EQ(after_delete, Query(restored.moved_aside, "select * from mcnt order by id"));
  // The collection before is a backup too, recorded as made for the
  // restore.
  ASSERT_TRUE(restored.backup.status.ok());
  // The delete left ten of the 300 rows, so the collection backed up before the restore holds 10
  // entries.
  EXPECT_EQ(10, restored.backup.entries);
  std::vector<ManifestLine> lines;
  ASSERT_TRUE(ReadManifest(BackupFolder(folder_.path()), &lines).ok());
  // There are two lines: the daily backup from SetUp and the backup made for the restore.
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("restore", lines[1].reason);
  // Nothing else is left in the folder.
  EXPECT_EQ(
      (std::vector<std::string>{"backups", "kelvanis.db",
                                "kelvanis.db.before-restore-" + TimeStamp(LocalTime(2026, 11, 2))}),
      Names(folder_.path()));

  // A second restore in the same second keeps the first file aside too.
  const RestoreResult again = RestoreBackup(folder_.path(), backup_, LocalTime(2026, 11, 2), {});
  ASSERT_TRUE(again.status.ok());
  // The clock still reads day 2, so the name is already taken; the second file gets a "-2" suffix
  // and the first one stays where it is.
  EXPECT_EQ(Aside(".before-restore-", 2) + "-2", again.moved_aside);
  EXPECT_TRUE(testing::FileExists(Aside(".before-restore-", 2)));
}

TEST_F(RestoreTest, ADamagedCollectionGoesAsideWithItsJournal) {
  for (testing::Damage damage : {testing::Damage::kNotADatabase, testing::Damage::kTruncated,
                                 testing::Damage::kLatePage, testing::Damage::kNoTable}) {
    // Each kind of damage gets a fresh folder, so no case sees files left by another.
    TestFolder damaged;
    testing::MakeDamaged(damaged, damage);
    const std::string bytes = ReadFile(damaged.db());
    WriteFile(damaged.db() + "-journal", "the damaged file's journal");
    const RestoreResult restored =
        RestoreBackup(damaged.path(), backup_, LocalTime(2026, 11, 3), {});
    ASSERT_TRUE(restored.status.ok()) << DamageName(damage) << restored.status.ToString();
    EXPECT_TRUE(restored.was_damaged) << DamageName(damage);
    EXPECT_EQ(damaged.db() + ".damaged-" + TimeStamp(LocalTime(2026, 11, 3)), restored.moved_aside);
    EXPECT_EQ(bytes, ReadFile(restored.moved_aside));
    // SQLite may have rolled the journal back or found it no journal at
    // all; either way it is never left beside the restored file.
    EXPECT_FALSE(testing::FileExists(damaged.db() + "-journal"));
    EXPECT_EQ(backup_rows_, damaged.Exec("select * from mcnt order by id"));
    // A damaged collection cannot be backed up; none was counted.
    EXPECT_FALSE(restored.backup.status.ok() && !restored.backup.path.empty());
  }
}

TEST_F(RestoreTest, ABackupThatFailsItsCheckChangesNothing) {
  struct Case {
    const char* what;
    testing::Damage damage;
  };
  const Case cases[] = {{"not a database", testing::Damage::kNotADatabase},
                        {"truncated", testing::Damage::kTruncated},
                        {"damaged page", testing::Damage::kLatePage},
                        {"no table", testing::Damage::kNoTable}};
  // The snapshot is taken once, before the loop, so a case that changes anything also makes every
  // later case fail.
  const std::string bytes = ReadFile(folder_.db());
  const std::vector<std::string> before = Names(folder_.path());
  const std::vector<std::string> backups_before = Names(BackupFolder(folder_.path()));
  for (const Case& c : cases) {
    TestFolder bad;
    testing::MakeDamaged(bad, c.damage);
    const RestoreResult restored =
        RestoreBackup(folder_.path(), bad.db(), LocalTime(2026, 11, 4), {});
    EXPECT_FALSE(restored.status.ok()) << c.what;
    EXPECT_NE(std::string::npos, restored.status.message().find("the backup cannot be used"))
        << c.what << ": " << restored.status.message();
    EXPECT_EQ(bytes, ReadFile(folder_.db())) << c.what;
    EXPECT_EQ(before, Names(folder_.path())) << c.what;
    EXPECT_EQ(backups_before, Names(BackupFolder(folder_.path()))) << c.what;
  }
}

// With no collection, the backup is simply put in place and nothing is moved aside; with a
// directory at the collection's path, the restore is refused and the directory is left alone.
TEST_F(RestoreTest, NoCollectionYetOrNotAFile) {
  TestFolder empty;
  const RestoreResult restored = RestoreBackup(empty.path(), backup_, LocalTime(2026, 11, 5), {});
  ASSERT_TRUE(restored.status.ok()) << restored.status.ToString();
  EXPECT_TRUE(restored.moved_aside.empty());
  EXPECT_EQ(backup_rows_, empty.Exec("select * from mcnt order by id"));

  TestFolder folder;
  std::filesystem::create_directory(folder.db());
  const RestoreResult refused = RestoreBackup(folder.path(), backup_, LocalTime(2026, 11, 5), {});
  EXPECT_FALSE(refused.status.ok());
  EXPECT_TRUE(std::filesystem::is_directory(folder.db()));
  EXPECT_EQ(std::vector<std::string>{"kelvanis.db"}, Names(folder.path()));
}

// Run as another user where the tests run as root, who reads every file.
TEST_F(RestoreTest, AFileThatPermissionsKeepFromUsIsNotReplaced) {
  // Root can read a file with mode 0, so when running as root the folders are opened up and the
  // child drops to uid 65534 before it tries the restore.
  const bool root = ::geteuid() == 0;
  if (root) {
    ::chmod(folder_.path().c_str(), 0777);
    ::chmod(BackupFolder(folder_.path()).c_str(), 0755);
  }
  ::chmod(folder_.db().c_str(), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child reports through its exit code: 0 for a kUnreadable status that mentions
    // permission, 1 for any other result, 2 if setuid failed; _exit skips the exit handlers the
    // child inherited.
    if (root && ::setuid(65534) != 0) _exit(2);
    const RestoreResult refused =
        RestoreBackup(folder_.path(), backup_, LocalTime(2026, 11, 5), {});
    _exit(refused.status.code() == Status::Code::kUnreadable &&
                  refused.status.message().find("permission") != std::string::npos
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ::chmod(folder_.db().c_str(), 0644);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(300, std::stoll(folder_.Exec("select count(*) from mcnt")[0]));
  EXPECT_EQ((std::vector<std::string>{"backups", "kelvanis.db"}), Names(folder_.path()));
}

}  // namespace
}  // namespace kelvanis
