#include "backup/restore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "backup/backup_name.h"
#include "store/atomic_file.h"
#include "store/store.h"

namespace kelvanis {

namespace {

// The companions of a database file that belong to it and must move with it.
constexpr const char* kCompanions[] = {"-journal", "-wal", "-shm"};

// Moves the file at `db` aside to `aside` without a moment in which `db` is
// missing where the file system allows: a second name first (link), which
// the rename of the restored copy then takes from `db`. False, with errno
// set, when it could not.
bool LinkAside(const std::string& db, const std::string& aside, bool* renamed) {
  *renamed = false;
  if (::link(db.c_str(), aside.c_str()) == 0) return true;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return false;
  // A file system without hard links: the name goes for a moment.
  if (::rename(db.c_str(), aside.c_str()) != 0) return false;
  *renamed = true;
  return true;
}

// The name the file before goes to: kelvanis.db.before-restore-STAMP, with
// -2, -3... when that is taken.
std::string AsideName(const std::string& db, bool damaged, std::time_t now) {
  const std::string base = db + (damaged ? ".damaged-" : ".before-restore-") + TimeStamp(now);
  std::string name = base;
  for (int n = 2; FileExists(name); ++n) name = base + "-" + std::to_string(n);
  return name;
}

}  // namespace

RestoreResult RestoreBackup(const std::string& data_dir, const std::string& backup_path,
                            std::time_t now, const BackupPolicy& policy,
                            const BackupOptions& options) {
  RestoreResult result;
  // A link in kelvanis.db's place leads to the collection: that file is
  // moved aside and replaced where it lies, and the link stays.
  std::string db = DatabasePath(data_dir);
  struct stat link;
  if (::lstat(db.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = ::realpath(db.c_str(), nullptr)) {
      db = resolved;
      std::free(resolved);
    }
  }
  const std::string where = "kelvanis.db: ";

  // What the collection is now.
  bool present = FileExists(db);
  std::optional<Connection> current;
  if (present) {
    struct stat st;
    if (::stat(db.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      result.status = Status::Failed(where + "is not a file; nothing was changed");
      return result;
    }
    if (::access(db.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
      result.status = Status::Unreadable(
          where +
          "permission denied: the file may be whole; give yourself read and write "
          "permission on it (chmod u+rw) instead of restoring a backup");
      return result;
    }
    current.emplace(db, options.store);
    const Status& status = current->status();
    if (status.busy() || status.stopped()) {
      result.status = status;
      return result;
    }
    result.was_damaged = status.bad_database();
    if (result.was_damaged) current.reset();
  }

  // The backup, copied beside the database and checked.
  AtomicFile copy(db, {.new_mode = PermissionsOf(backup_path, 0600), .sync = true});
  if (result.status = copy.status(); !result.status.ok()) return result;
  BackupOptions copy_options = options;
  copy_options.give_way = false;
  if (Status checked = CopyAndCheck(backup_path, copy.temp_path(), copy_options, &result.entries);
      !checked.ok()) {
    result.status = Status(checked.code(), "the backup cannot be used: " + checked.message());
    return result;
  }

  if (present && !result.was_damaged && !policy.off()) {
    // Another connection may not write while the backup before is made
    // (it would be lost): the file is held once that copy is done.
    result.backup = MakeBackup(data_dir, BackupReason::kRestore, now, policy, options);
    if (result.backup.status.bad_database()) {
      // Damage that shows only beyond the first page: the file goes aside
      // as damaged.
      result.was_damaged = true;
      current.reset();
    } else if (!result.backup.status.ok() && !result.backup.skipped) {
      result.status = Status(result.backup.status.code(),
                             "no backup of the collection could be made before the restore, so "
                             "nothing was changed: " +
                                 result.backup.status.message());
      return result;
    }
  }

  // Writers are held off the old file while it is swapped.
  if (current) {
    if (Status held = current->Exec("begin immediate"); !held.ok()) {
      result.status = held;
      return result;
    }
  }
  bool renamed = false;
  if (present) {
    result.moved_aside = AsideName(db, result.was_damaged, now);
    if (!LinkAside(db, result.moved_aside, &renamed)) {
      result.status = Status::FromErrno(result.moved_aside, errno);
      result.moved_aside.clear();
      return result;
    }
    for (const char* companion : kCompanions) {
      const std::string from = db + companion;
      if (FileExists(from)) ::rename(from.c_str(), (result.moved_aside + companion).c_str());
    }
  }
  result.status = copy.Commit();
  if (!result.status.ok() && present) {
    // Back as it was: the name the old file had.
    for (const char* companion : kCompanions) {
      const std::string aside = result.moved_aside + companion;
      if (FileExists(aside)) ::rename(aside.c_str(), (db + companion).c_str());
    }
    if (renamed) {
      ::rename(result.moved_aside.c_str(), db.c_str());
    } else {
      ::unlink(result.moved_aside.c_str());
    }
    result.moved_aside.clear();
  }
  if (current) current->Exec("rollback");
  return result;
}

}  // namespace kelvanis
