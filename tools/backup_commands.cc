/*
 * Runs the backup commands of kelvanis-db: making a backup on request or before a change, listing
 * backups, restoring one and salvaging rows from a damaged file. Each command checks its arguments
 * with Expect, hands the work to the backup modules, then writes results to standard output
 * through Print and remarks to standard error through Note. Any error leaves through Fail as a
 * ToolError, so a command stops at its first problem. RestoreCommand turns its argument into a
 * file, as given or through BackupOfDate, and takes a FolderClaim before restoring.
 */
#include "tools/backup_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "backup/backup.h"
#include "backup/backup_name.h"
#include "backup/folder_claim.h"
#include "backup/restore.h"
#include "backup/salvage.h"
#include "codec/json_string.h"
#include "store/store.h"

namespace kelvanis {

namespace {

void Note(const std::string& text) { std::fprintf(stderr, "kelvanis-db: %s\n", text.c_str()); }

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushing at once makes a full disk or a closed pipe fail here instead of being lost at exit.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) Fail("", "cannot write standard output");
}

// 12345 as "12,345".
std::string Count(long long count) {
  const std::string digits = std::to_string(count);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that begins a group of three counted from the right: for
    // "12345" that is before index 2, giving "12,345"; the '-' check keeps "-123" from becoming
    // "-,123".
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') out += ',';
    out += digits[i];
  }
  return out;
}

std::string EntriesText(long long entries) {
  return Count(entries) + (entries == 1 ? " entry" : " entries");
}

// Notes what the rotation removed and what it could not.
void NoteRotation(const BackupResult& result) {
  for (const std::string& name : result.removed) Note("removed the old backup " + name);
  if (!result.rotation.ok())
    Note("an old backup could not be removed: " + result.rotation.message());
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The backup that DATE names: its stamp's digits start with the digits of
// DATE ("20261213", "2026-12-13 15:30"), and no other backup's do.
std::string BackupOfDate(const std::string& dir, const std::string& date) {
  // Separators '-', '/', ':', ' ', 'T' and '_' are dropped and any other character fails, so a
  // date with dashes and a time with a colon reduce to their digits alone.
  std::string digits;
  for (char c : date) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c != '-' && c != '/' && c != ':' && c != ' ' && c != 'T' && c != '_') {
      Fail(date, "no such file, and not a date (YYYYMMDD-HHMMSS as kelvanis-db backups shows)");
    }
  }
  // Fewer than eight digits cannot give the YYYYMMDD part the message asks for.
  if (digits.size() < 8) {
    Fail(date, "no such file, and not a date (YYYYMMDD-HHMMSS as kelvanis-db backups shows)");
  }
  Status status;
  std::vector<BackupInfo> matches;
  for (const BackupInfo& info : ListBackups(dir, &status)) {
    std::string stamp_digits = info.stamp;
    // Dropping the stamp's ninth character lines its digits up with those taken from DATE.
    stamp_digits.erase(8, 1);
    if (stamp_digits.starts_with(digits)) matches.push_back(info);
  }
  // A listing error is reported before any "no match", so an unreadable folder is not taken for
  // one without that date.
  if (!status.ok()) Fail("", status.message());
  if (matches.empty()) {
    Fail(date,
         "no backup of that date in " + BackupFolder(dir) + " (kelvanis-db backups lists them)");
  }
  // A prefix matching several stamps, such as a day with two backups, is refused with all of them
  // listed instead of picking one.
  if (matches.size() > 1) {
    std::string names;
    for (const BackupInfo& info : matches) names += " " + info.stamp;
    Fail(date, std::to_string(matches.size()) + " backups match:" + names + "; give the time too");
  }
  return matches[0].path;
}

}  // namespace

void BackupBeforeChange(const std::string& dir, BackupReason reason) {
  const BackupPolicy policy = ReadBackupPolicy(dir);
  // With backups turned off by the policy, nothing is attempted and the change goes ahead.
  if (policy.off()) return;
  const BackupResult result = MakeBackup(dir, reason, std::time(nullptr), policy);
  // A skipped backup is only noted; the change still runs.
  if (result.skipped) {
    Note(result.status.message() + "; going on without a backup");
    return;
  }
  if (!result.status.ok()) {
    const Status& status = result.status;
    if (status.bad_database() || status.busy() || status.code() == Status::Code::kNoDatabase) {
      return;  // the change meets the same trouble and says so
    }
    // Any other failure throws, so a caller that calls this first never reaches its change.
    Fail(BackupFolder(dir), std::string("no backup could be made before the ") +
                                ReasonName(reason) +
                                ", so nothing was changed: " + status.message());
  }
  NoteRotation(result);
}

void BackupCommand(const Arguments& args) {
  // Only -o applies: with it the database is copied to that one file, without it a backup is made
  // in the folder under the current time and policy.
  Expect(args, 0, 0, {"--output"});
  const std::string db = DatabasePath(args.dir);
  if (!FileExists(db)) Fail(db, "no such database (kelvanis-db init creates one)");
  BackupResult result;
  if (args.Has("--output")) {
    const std::string target = args.Value("--output");
    if (target.empty() || target == "-") Fail("", "-o needs a file name");
    result = CopyDatabase(db, target);
  } else {
    result = MakeBackup(args.dir, BackupReason::kCommand, std::time(nullptr),
                        ReadBackupPolicy(args.dir));
  }
  if (!result.status.ok()) Fail(db, "no backup was made: " + result.status.message());
  // Only the path goes to standard output; the checked count and rotation notes go to standard
  // error.
  Print(result.path + "\n");
  Note("backup of " + EntriesText(result.entries) + " checked");
  NoteRotation(result);
}

void BackupsCommand(const Arguments& args) {
  Expect(args, 0, 0, {"--json"});
  Status status;
  const std::vector<BackupInfo> backups = ListBackups(args.dir, &status);
  if (!status.ok()) Fail("", status.message());
  // JSON lines are chosen by --json or whenever standard output is not a terminal, so a pipe gets
  // one object per line.
  const bool json = args.Has("--json") || isatty(STDOUT_FILENO) == 0;
  std::string out;
  for (const BackupInfo& info : backups) {
    const std::string date = DateOfStamp(info.stamp);
    if (json) {
      out += "{\"date\":" + JsonString(date) + ",\"entries\":" + std::to_string(info.entries) +
             ",\"made_for\":" + (info.own ? JsonString(info.reason) : "null") +
             ",\"program\":" + (info.own ? "true" : "false") +
             ",\"file\":" + JsonString(info.name) + ",\"path\":" + JsonString(info.path) + "}\n";
    } else {
      std::string line = date + "  ";
      // A count below zero marks a backup whose entries could not be counted.
      std::string entries = info.entries >= 0 ? EntriesText(info.entries) : "unreadable";
      // The count is right-aligned in 16 columns, e.g. "12,345 entries" (14 characters) gets two
      // spaces; a longer text gets none.
      line += std::string(entries.size() < 16 ? 16 - entries.size() : 0, ' ') + entries;
      line += "  " + info.name;
      // "daily" and "backup" get fixed wording and any other reason reads as "before <reason>"; a
      // file not marked own shows no reason.
      if (info.own) {
        line += info.reason == "daily"    ? "  (daily)"
                : info.reason == "backup" ? "  (kelvanis-db backup)"
                                          : "  (before " + info.reason + ")";
      } else {
        line += "  (not made by the program: never removed)";
      }
      if (!info.status.ok()) line += "  " + info.status.message();
      out += line + "\n";
    }
  }
  // In text mode an empty folder gets a line saying so; JSON output stays empty.
  if (!json && backups.empty()) out = "no backups in " + BackupFolder(args.dir) + "\n";
  Print(out);
}

void RestoreCommand(const Arguments& args) {
  Expect(args, 1, 1, {"--force"});
  const std::string& target = args.positional[0];
  // An existing regular file is taken as the backup itself; anything else must be a date naming
  // exactly one backup.
  const std::string backup = IsRegularFile(target) ? target : BackupOfDate(args.dir, target);
  const std::string db = DatabasePath(args.dir);
  // Comparing device and inode catches the collection reached by another path, such as a link or a
  // relative name, before anything is moved.
  struct stat from, to;
  if (::stat(backup.c_str(), &from) == 0 && ::stat(db.c_str(), &to) == 0 &&
      from.st_dev == to.st_dev && from.st_ino == to.st_ino) {
    Fail(target, "is the collection itself, not a backup");
  }
  // The claim lasts until the function returns; when another holder has it, only --force lets the
  // restore go on.
  FolderClaim claim(args.dir, FolderClaim::Kind::kRestore);
  if (!claim.held() && !args.Has("--force")) {
    Fail(args.dir,
         "a Kelvanis window has this collection open; close it first (or restore from its help "
         "menu), or give --force");
  }
  const std::time_t now = std::time(nullptr);
  const RestoreResult result = RestoreBackup(args.dir, backup, now, ReadBackupPolicy(args.dir));
  if (!result.status.ok()) Fail(db, result.status.message() + "; nothing was changed");
  if (result.backup.skipped) Note(result.backup.status.message());
  NoteRotation(result.backup);
  std::string made;
  // A file whose name carries a stamp gets its date in the note; any other file is reported
  // without one.
  if (const auto stamp = StampOfName(backup.substr(backup.rfind('/') + 1))) {
    made = ", made " + DateOfStamp(*stamp) + "; changes after then are not in it";
  }
  Note("restored " + backup + ": " + EntriesText(result.entries) + made);
  // The old file's new name is reported only when it was moved aside; was_damaged picks the
  // wording.
  if (!result.moved_aside.empty()) {
    Note(std::string(result.was_damaged ? "the damaged file" : "the collection before") +
         " is kept as " + result.moved_aside);
  }
}

void SalvageCommand(const Arguments& args) {
  Expect(args, 1, 1, {"--output"});
  const std::string& damaged = args.positional[0];
  const std::string target = args.Value("--output");
  // The output is required: a missing -o yields "" from Value and fails here just as an empty name
  // or "-" does.
  if (target.empty() || target == "-") Fail("", "salvage needs -o NEW, a file that does not exist");
  const SalvageResult result = SalvageDatabase(damaged, target);
  if (!result.status.ok()) Fail("", result.status.message());
  std::string out = "saved " + EntriesText(result.saved) + " to " + target;
  // saved_ids holds id ranges; a range of one id prints alone, so {1,3},{7,7} prints ": ids 1-3,
  // 7".
  for (size_t i = 0; i < result.saved_ids.size(); ++i) {
    const auto& [first, last] = result.saved_ids[i];
    out += std::string(i == 0 ? ": ids " : ", ") + std::to_string(first) +
           (last != first ? "-" + std::to_string(last) : "");
  }
  out += "\n";
  for (const SalvageResult::Gap& gap : result.unreadable) {
    // A bound of 0 leaves the gap open on that side: after 0 reads "from the first" and before 0
    // "to the end".
    out += "not read: the rows " +
           (gap.after != 0 ? "after rowid " + std::to_string(gap.after) : "from the first") +
           (gap.before != 0 ? " up to rowid " + std::to_string(gap.before)
                            : std::string(" to the end")) +
           " lie on pages that cannot be read\n";
  }
  for (const auto& [rowid, reason] : result.refused) {
    out += "not saved: the row of rowid " + std::to_string(rowid) + ": " + reason + "\n";
  }
  // The sqlite3 .recover hint is given only when pages could not be read, not when rows were only
  // refused.
  if (result.unreadable.empty() && result.refused.empty()) {
    out += "every row was read and saved\n";
  } else if (!result.unreadable.empty()) {
    out += "SQLite's own shell may read more of what lies on damaged pages: sqlite3 " + damaged +
           " .recover\n";
  }
  Print(out);
}

}  // namespace kelvanis
