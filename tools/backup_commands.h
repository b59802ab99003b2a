// The backup commands of kelvanis-db: backup, backups and restore, and the
// backup the tool makes before a change that replaces or removes many
// entries (import, a delete of more than one). Each fails with ToolError
// (tools/arguments.h), as every command does.
#pragma once

#include <string>

#include "backup/manifest.h"
#include "tools/arguments.h"

namespace kelvanis {

// kelvanis-db backup [-o FILE]: a checked copy into backups/ (recorded and
// rotated), or to FILE (neither). Prints the copy's path.
void BackupCommand(const Arguments& args);

// kelvanis-db backups [--json]: the backups in backups/, newest first.
void BackupsCommand(const Arguments& args);

// kelvanis-db restore DATE|FILE [--force]: puts a backup in place of the
// collection, all or none; refused while a window holds the folder unless
// --force.
void RestoreCommand(const Arguments& args);

// kelvanis-db salvage DAMAGED -o NEW: the entries that can still be read
// from a damaged database, checked, into a new one; prints what was saved
// and what was not.
void SalvageCommand(const Arguments& args);

// The backup before a change of the collection in `dir`, unless backups
// are off. A backup skipped for room is noted and the change goes on; a
// damaged, missing or locked database is left to the change to report; any
// other failure ends the command before the change.
void BackupBeforeChange(const std::string& dir, BackupReason reason);

}  // namespace kelvanis
