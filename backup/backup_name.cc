/*
 * Builds and reads the names of backup files. TimeStamp formats a local time as YYYYMMDD-HHMMSS,
 * and BackupFileName wraps that stamp in the kelvanis- prefix and the .db suffix. StampOfName
 * takes the stamp back out of a name only when its shape, date and time all check out. DayOfStamp,
 * WeekOfStamp and DateOfStamp read digits at fixed positions without checking them, so they rely
 * on a stamp that StampOfName or TimeStamp produced.
 */
#include "backup/backup_name.h"

#include <chrono>
#include <cstdio>

namespace kelvanis {

namespace {

// Reads `count` ASCII digits starting at `at` as a decimal number; for example, "0312" gives 312.
// It checks nothing, so the caller must already have verified that the characters are digits.
int Digits(std::string_view text, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

bool IsStamp(std::string_view stamp) {
  // Position 8 must be the dash and every other position a digit; after that, year_month_day::ok
  // rejects impossible dates such as 20230230.
  if (stamp.size() != 15 || stamp[8] != '-') return false;
  for (size_t i = 0; i < stamp.size(); ++i) {
    if (i != 8 && (stamp[i] < '0' || stamp[i] > '9')) return false;
  }
  const std::chrono::year_month_day day{std::chrono::year(Digits(stamp, 0, 4)),
                                        std::chrono::month(Digits(stamp, 4, 2)),
                                        std::chrono::day(Digits(stamp, 6, 2))};
  // 60 seconds: a leap second is a time the clock can show.
  return day.ok() && Digits(stamp, 9, 2) < 24 && Digits(stamp, 11, 2) < 60 &&
         Digits(stamp, 13, 2) <= 60;
}

}  // namespace

std::string BackupFolder(const std::string& data_dir) { return data_dir + "backups/"; }

std::string TimeStamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string BackupFileName(std::time_t when) { return "kelvanis-" + TimeStamp(when) + ".db"; }

std::optional<std::string> StampOfName(std::string_view name) {
  constexpr std::string_view kPrefix = "kelvanis-";
  constexpr std::string_view kSuffix = ".db";
  if (name.size() != kPrefix.size() + 15 + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  const std::string_view stamp = name.substr(kPrefix.size(), 15);
  if (!IsStamp(stamp)) return std::nullopt;
  return std::string(stamp);
}

long long DayOfStamp(std::string_view stamp) {
  const std::chrono::year_month_day day{std::chrono::year(Digits(stamp, 0, 4)),
                                        std::chrono::month(Digits(stamp, 4, 2)),
                                        std::chrono::day(Digits(stamp, 6, 2))};
  // sys_days counts days from 1970-01-01, so a stamp of 19700102 gives 1 and 19691231 gives -1.
  return std::chrono::sys_days(day).time_since_epoch().count();
}

long long WeekOfStamp(std::string_view stamp) {
  // 1970-01-01 was a Thursday: three days after a Monday.
  const long long days = DayOfStamp(stamp) + 3;
  // Rounds toward negative infinity so that days before the epoch fall into the right week. days =
  // -1 gives (-1 - 6) / 7 = -1, not 0. Sunday 1970-01-04 gives 6, which is week 0, and Monday
  // 1970-01-05 gives 7, which is week 1.
  return days >= 0 ? days / 7 : (days - 6) / 7;
}

std::string DateOfStamp(std::string_view stamp) {
  std::string date(stamp.substr(0, 4));
  date += '/';
  date += stamp.substr(4, 2);
  date += '/';
  date += stamp.substr(6, 2);
  date += ' ';
  date += stamp.substr(9, 2);
  date += ':';
  date += stamp.substr(11, 2);
  date += ':';
  date += stamp.substr(13, 2);
  return date;
}

}  // namespace kelvanis
