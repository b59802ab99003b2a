/*
 * Reads the rotation policy from kelvanis.ini and chooses which backup stamps to remove. After
 * sorting and removing duplicates, it keeps the first stamp of each of the newest `daily` days,
 * the first of each of the newest `weekly` weeks, and the kKeepNewest newest stamps. Every other
 * stamp given is returned.
 */
#include "backup/rotation.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "backup/backup_name.h"
#include "settings/settings.h"

namespace kelvanis {

namespace {

int ReadCount(const std::string& ini, const char* key, int default_value) {
  const std::string text = ReadProfileString(ini, "backup", key, "");
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects values that are empty, only partly numeric, negative or above 1000; for example, "7d"
  // or "-1" falls back to the default.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > 1000) {
    return default_value;
  }
  return value;
}

// Adds to `keep` the first stamp of each of the latest `count` buckets.
template <typename Bucket>
void KeepFirstOfBuckets(const std::vector<std::string>& oldest_first, int count, Bucket bucket,
                        std::set<std::string>* keep) {
  std::vector<std::string> firsts;
  for (const std::string& stamp : oldest_first) {
    // Stamps sort by time, so the first stamp of each run sharing a bucket is the earliest backup
    // of that day or week.
    if (firsts.empty() || bucket(firsts.back()) != bucket(stamp)) firsts.push_back(stamp);
  }
  const size_t kept = std::min(firsts.size(), static_cast<size_t>(count));
  // Takes the last `kept` entries, which are the newest buckets; a count of 0 adds nothing.
  keep->insert(firsts.end() - static_cast<std::ptrdiff_t>(kept), firsts.end());
}

}  // namespace

BackupPolicy ReadBackupPolicy(const std::string& data_dir) {
  const std::string ini = data_dir + "kelvanis.ini";
  return {ReadCount(ini, "daily", kDefaultDailyBackups),
          ReadCount(ini, "weekly", kDefaultWeeklyBackups)};
}

std::vector<std::string> BackupsToRemove(const std::vector<std::string>& stamps,
                                         const BackupPolicy& policy) {
  if (policy.off()) return {};
  std::vector<std::string> sorted = stamps;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::set<std::string> keep;
  KeepFirstOfBuckets(sorted, policy.daily, DayOfStamp, &keep);
  KeepFirstOfBuckets(sorted, policy.weekly, WeekOfStamp, &keep);
  const size_t newest = std::min(sorted.size(), static_cast<size_t>(kKeepNewest));
  keep.insert(sorted.end() - static_cast<std::ptrdiff_t>(newest), sorted.end());
  std::vector<std::string> remove;
  // Walks the input rather than the sorted copy, so removals keep the given order and a repeated
  // stamp that is not kept appears each time it was given.
  for (const std::string& stamp : stamps) {
    if (keep.count(stamp) == 0) remove.push_back(stamp);
  }
  return remove;
}

}  // namespace kelvanis
