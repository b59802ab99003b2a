// A data folder with a database of known entries, the times the tests'
// clock gives, and what a test looks at in backups/.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/backup_name.h"
#include "tests/store/test_folder.h"

namespace kelvanis::testing {

// The local time y-m-d h:00:00.
inline std::time_t LocalTime(int year, int month, int day, int hour = 12) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// `count` entries with ids 1..count and texts of `size` hex digits.
inline void AddEntries(const TestFolder& folder, int count, int size = 200) {
  folder.Exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
              std::to_string(count) + ") insert into mcnt select i, hex(randomblob(" +
              std::to_string(size / 2) + ")), '', '6b', '2020/01/01 00:00:00', '' from n");
}

// The rows of `sql` on the database file at `path`, opened read-only, as
// TestFolder::Exec gives them.
inline std::vector<std::string> Query(const std::string& path, const std::string& sql) {
  sqlite3* handle = nullptr;
  std::vector<std::string> rows;
  sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_exec(
      handle, sql.c_str(),
      [](void* out, int n, char** values, char**) {
        std::string row;
        for (int i = 0; i < n; ++i)
          row += std::string(i > 0 ? "|" : "") + (values[i] ? values[i] : "NULL");
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(handle);
  return rows;
}

// The names in `dir`, sorted.
inline std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(dir, error)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline mode_t Mode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

}  // namespace kelvanis::testing
