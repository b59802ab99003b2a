// The names of backups: the folder backups/ beside the database, and the
// file name kelvanis-YYYYMMDD-HHMMSS.db of a backup made at a local time.
// The time in a name is local, as entry dates are, so names sort by time.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanis {

// The name in a URL that the window's navigation handler answers with a
// restore, and its form field, which holds a backup's file name.
inline constexpr char kRestoreRoute[] = "restore_backup.py";
inline constexpr char kRestoreField[] = "backup";

// data_dir + "backups/": where the program keeps its backups, for the user's
// data folder and for a program folder alike (the database lives there).
std::string BackupFolder(const std::string& data_dir);

// "YYYYMMDD-HHMMSS" of the local time `when`.
std::string TimeStamp(std::time_t when);

// "kelvanis-" + TimeStamp(when) + ".db".
std::string BackupFileName(std::time_t when);

// The stamp of a name of the form kelvanis-YYYYMMDD-HHMMSS.db with a real
// date and time; nullopt for any other name.
std::optional<std::string> StampOfName(std::string_view name);

// The local day of a stamp as a count of days since 1970-01-01, and the
// week (from Monday) that holds it, as a count of weeks; both only compare.
long long DayOfStamp(std::string_view stamp);
long long WeekOfStamp(std::string_view stamp);

// "YYYY/MM/DD hh:mm:ss" of a stamp, as dates are shown.
std::string DateOfStamp(std::string_view stamp);

}  // namespace kelvanis
