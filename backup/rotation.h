// Which of the program's own backups to keep: the first backup of each of
// the latest `daily` days that have one, the first of each of the latest
// `weekly` weeks (from Monday) that have one, and the kKeepNewest newest,
// so that the change made last can be undone whatever the day. The first of
// a day is the collection as that day began. Files the program did not make
// never reach this choice.
//
// The policy comes from kelvanis.ini, section [backup], keys daily and
// weekly; daily=0 and weekly=0 together turn automatic backups off.
#pragma once

#include <string>
#include <vector>

namespace kelvanis {

inline constexpr int kDefaultDailyBackups = 7;
inline constexpr int kDefaultWeeklyBackups = 4;
inline constexpr int kKeepNewest = 3;

struct BackupPolicy {
  int daily = kDefaultDailyBackups;
  int weekly = kDefaultWeeklyBackups;
  // No automatic backups, and nothing rotated.
  bool off() const { return daily == 0 && weekly == 0; }
};

// [backup] daily and weekly of data_dir + "kelvanis.ini". A missing key,
// or a value that is not a whole number from 0 to 1000, keeps its default.
BackupPolicy ReadBackupPolicy(const std::string& data_dir);

// The stamps (backup_name.h) among `stamps` that `policy` does not keep, in
// the order given. Every one removed has a newer one kept. With the policy
// off nothing is removed.
std::vector<std::string> BackupsToRemove(const std::vector<std::string>& stamps,
                                         const BackupPolicy& policy);

}  // namespace kelvanis
