// Backups of the entry database: copies made by SQLite's online backup API
// into backups/ beside the database (backup_name.h), each checked before it
// counts, recorded in the manifest (manifest.h) and rotated (rotation.h).
//
// A backup is copied into a temporary file beside its final name, and
// counts only once PRAGMA integrity_check says "ok" and it holds as many
// rows of mcnt as the database did at the moment of the copy; then it gets
// the database file's mode and its name, and the manifest names it. A
// failure at any step removes the temporary file and leaves the older
// backups as they were; rotation runs only after a new backup has passed
// its check, and removes only files the manifest names.
//
// Every function takes the time as an argument (the tests' clock); none
// keeps state between calls. Backups of one folder are made one at a time
// (a lock on backups/), also across processes.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/manifest.h"
#include "backup/rotation.h"
#include "store/connection.h"

namespace kelvanis {

// The size of the disk that holds a folder and what of it is free to the
// user, in bytes.
struct DiskSpace {
  unsigned long long total = 0;
  unsigned long long available = 0;
};
using DiskSpaceQuery = std::function<std::optional<DiskSpace>(const std::string& folder)>;

// A backup is skipped when it would leave less than this share of the disk
// free (in percent).
inline constexpr int kMinFreePercent = 10;

struct BackupOptions {
  // The lock wait and the stop of the connection to the database.
  StoreOptions store;
  // How the free space of the disk is found; statvfs when empty.
  DiskSpaceQuery disk_space;
  // Copy in short steps with a pause between them, so that a save of the
  // window meanwhile waits for one step at most; a save restarts the copy.
  // After max_restarts restarts the copy is made in one go, holding a read
  // lock for its length. Without give_way the copy is always one go.
  bool give_way = false;
  int max_restarts = 3;
};

struct BackupResult {
  // Ok when the backup was made and checked; else why not. The database's
  // own trouble keeps its code (kDamaged, kUnreadable, kBusy), a failed
  // write of the copy is kNotWritable.
  Status status;
  // Not made for want of room: status says how much the disk has free.
  bool skipped = false;
  // The database opened, but the copy or its check found it damaged
  // (kDamaged): its first pages are whole, the damage lies further in.
  bool check_failed = false;
  std::string path;
  long long entries = 0;
  // How many times a save restarted the copy.
  int restarts = 0;
  // The names the rotation removed, and its failure, if any (the backup is
  // made all the same).
  std::vector<std::string> removed;
  Status rotation;
};

// Makes a backup of data_dir's kelvanis.db named after `now` in
// BackupFolder(data_dir), which is made (mode 0700) when missing; records it
// with `reason`, then rotates the program's backups by `policy` unless the
// policy is off. A name already taken moves on by a second.
BackupResult MakeBackup(const std::string& data_dir, BackupReason reason, std::time_t now,
                        const BackupPolicy& policy, const BackupOptions& options = {});

// Copies the database at `db_path` to `target` as MakeBackup copies it, with
// the database's mode, replacing a file there; not recorded, never rotated.
BackupResult CopyDatabase(const std::string& db_path, const std::string& target,
                          const BackupOptions& options = {});

// Copies the database at `source` into `dest`, an empty file, and checks
// the copy; sets `entries` to its row count, and `opened` to whether the
// database opened as one (a failure after that is damage found by the
// copy or its check). What MakeBackup and a restore use.
Status CopyAndCheck(const std::string& source, const std::string& dest,
                    const BackupOptions& options, long long* entries, int* restarts = nullptr,
                    bool* opened = nullptr);

// True when `policy` is on and the program has made no backup of the local
// day of `now` yet: the window's first start of a day makes one.
bool DailyBackupDue(const std::string& data_dir, std::time_t now, const BackupPolicy& policy);

// One file of backups/ that is a backup by its name.
struct BackupInfo {
  std::string name;   // kelvanis-YYYYMMDD-HHMMSS.db
  std::string path;   // its full path
  std::string stamp;  // YYYYMMDD-HHMMSS
  // Its entries: from the manifest for the program's own, counted in the
  // file for others; -1 when the file cannot be read (status says why).
  long long entries = -1;
  std::string reason;  // what the program made it for; "" for others
  bool own = false;    // named in the manifest
  Status status;
};

// The backups in BackupFolder(data_dir), newest first: the program's own
// and files of the same name form put there by hand. `status` says why the
// folder or the manifest could not be read; none there is ok.
std::vector<BackupInfo> ListBackups(const std::string& data_dir, Status* status = nullptr);

// The entries of the database at `path`, opened read-only (a backup that
// may lie on read-only media).
Status CountEntries(const std::string& path, long long* entries);

}  // namespace kelvanis
