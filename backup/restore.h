// Putting a backup in place of the collection, all or none.
//
// The backup is first copied beside kelvanis.db and checked as a backup is
// (backup.h); a backup that fails changes nothing. A healthy collection is
// backed up before it is replaced, unless backups are off. The current file
// is never deleted: it is moved aside as kelvanis.db.before-restore-STAMP,
// or kelvanis.db.damaged-STAMP when it is damaged (with its journal, which
// belongs to it), and the checked copy is renamed into its place, so that
// kelvanis.db is at every moment either the old file or the restored one.
// While the swap is made the old file is held against writers.
//
// A file that cannot be read for its permissions is not replaced: the
// caller explains the permissions instead (kUnreadable with "permission").
// Whether a window holds the folder is the caller's question
// (folder_claim.h).
#pragma once

#include <ctime>
#include <string>

#include "backup/backup.h"

namespace kelvanis {

struct RestoreResult {
  Status status;
  long long entries = 0;    // in the restored collection
  std::string moved_aside;  // where the file before went; "" when there was none
  bool was_damaged = false;
  // The backup made before the restore; not tried (ok, empty path) when
  // backups are off or the collection was damaged or missing.
  BackupResult backup;
};

// Restores the backup at `backup_path` as data_dir's kelvanis.db; `now`
// names the moved-aside file and the backup made before.
RestoreResult RestoreBackup(const std::string& data_dir, const std::string& backup_path,
                            std::time_t now, const BackupPolicy& policy,
                            const BackupOptions& options = {});

}  // namespace kelvanis
