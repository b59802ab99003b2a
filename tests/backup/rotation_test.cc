/*
 * Tests BackupsToRemove on lists of stamps under various policies, ReadBackupPolicy on settings
 * text, and the helpers that make and parse backup names and stamps. The rotation cases show that
 * the first backup of each kept day and week survives, along with the three newest, and that a
 * policy of {0, 0} removes nothing. When settings are missing or invalid, the policy defaults to 7
 * daily and 4 weekly.
 */
#include "backup/rotation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/backup_name.h"
#include "tests/backup/backup_fixture.h"
#include "tests/support/temp_folder.h"

namespace kelvanis {
namespace {

using testing::LocalTime;

// Stamps of noon on the days from..to of November 2026 (the 1st a Sunday).
std::vector<std::string> NovemberDays(int from, int to) {
  std::vector<std::string> stamps;
  for (int day = from; day <= to; ++day) stamps.push_back(TimeStamp(LocalTime(2026, 11, day)));
  return stamps;
}

std::string At(int day, int hour) { return TimeStamp(LocalTime(2026, 11, day, hour)); }

TEST(RotationTest, KeepsFirstOfDaysAndWeeksAndTheNewest) {
  struct Case {
    const char* what;
    std::vector<std::string> stamps;
    BackupPolicy policy;
    std::vector<std::string> removed;
  };
  // In "two days only", days 4..6 stay because they are the three newest, even though only days 5
  // and 6 fall in the two kept days; in "one week only", day 9 begins its week and days 8..10 are
  // the newest.
  const std::vector<Case> cases = {
      {"fewer than the policy keeps", NovemberDays(1, 5), {}, {}},
      // Days 4..10 are the last 7; 1, 2 and 9 begin their weeks; 8..10 are
      // the newest.
      {"ten days", NovemberDays(1, 10), {}, {At(3, 12)}},
      {"a day of many: its first and the three newest",
       {At(2, 9), At(2, 10), At(2, 11), At(2, 12), At(2, 13)},
       {},
       {At(2, 10)}},
      {"two days only", NovemberDays(1, 6), {2, 0}, NovemberDays(1, 3)},
      {"one week only: its first and the newest", NovemberDays(1, 10), {0, 1}, NovemberDays(1, 7)},
      {"off", NovemberDays(1, 30), {0, 0}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.removed, BackupsToRemove(c.stamps, c.policy)) << c.what;
  }
}

TEST(RotationTest, PolicyFromSettings) {
  struct Case {
    const char* ini;
    int daily, weekly;
  };
  // The section name and keys match in any letter case, and spaces and quoted numbers are
  // accepted; a negative number or a word falls back to the default, and keys under any other
  // section are ignored.
  const Case cases[] = {
      {"", 7, 4},
      {"[backup]\ndaily=3\nweekly=0\n", 3, 0},
      {"[Backup]\nDaily = 0\nweekly=\"0\"\n", 0, 0},
      {"[backup]\ndaily=-1\nweekly=many\n", 7, 4},
      {"[common]\ndaily=1\n", 7, 4},
  };
  for (const Case& c : cases) {
    testing::TempFolder folder;
    testing::WriteFile(folder.path() + "kelvanis.ini", c.ini);
    const BackupPolicy policy = ReadBackupPolicy(folder.path());
    EXPECT_EQ(c.daily, policy.daily) << c.ini;
    EXPECT_EQ(c.weekly, policy.weekly) << c.ini;
  }
}

TEST(BackupNameTest, NamesAndStamps) {
  // 09:00 plus 30 * 60 + 5 seconds gives the stamp 093005.
  EXPECT_EQ("kelvanis-20261102-093005.db", BackupFileName(LocalTime(2026, 11, 2, 9) + 30 * 60 + 5));
  EXPECT_EQ("20261102-093005", StampOfName("kelvanis-20261102-093005.db").value_or(""));
  // The rejected names are month 13, a ".tmp" suffix, a missing dash, another prefix and 30
  // February.
  for (const char* other :
       {"kelvanis-20261302-093005.db", "kelvanis-20261102-093005.db.tmp",
        "kelvanis-20261102093005.db", "mine-20261102-093005.db", "kelvanis-20260230-000000.db"}) {
    EXPECT_FALSE(StampOfName(other)) << other;
  }
  EXPECT_EQ("2026/11/02 09:30:05", DateOfStamp("20261102-093005"));
  // Sunday the 1st ends a week; Monday the 2nd begins the next.
  EXPECT_NE(WeekOfStamp("20261101-120000"), WeekOfStamp("20261102-120000"));
  // A week runs from Monday 00:00:00 to Sunday 23:59:59.
  EXPECT_EQ(WeekOfStamp("20261102-000000"), WeekOfStamp("20261108-235959"));
}

}  // namespace
}  // namespace kelvanis
