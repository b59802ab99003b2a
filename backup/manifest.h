// The manifest of the program's own backups: the file kelvanis-backups.txt
// in backups/, one line for each backup the program made and checked, with
// the number of its entries and what it was made before. Rotation removes
// only files named here, so a file the user put into backups/, or wrote
// there with kelvanis-db backup -o, is never touched.
//
// A line is the file name, a tab, the entry count, a tab and the reason;
// lines starting with "#" and lines of another form are skipped. The file
// is written whole or not at all.
#pragma once

#include <string>
#include <vector>

#include "store/status.h"

namespace kelvanis {

inline constexpr char kManifestName[] = "kelvanis-backups.txt";

// What a backup was made for.
enum class BackupReason {
  kDaily,    // the window's backup at the first start of a day
  kImport,   // before kelvanis-db import
  kDelete,   // before a delete of more than one entry
  kRestore,  // before a restore replaced the collection
  kCommand,  // kelvanis-db backup
};

// "daily", "import", "delete", "restore", "backup".
const char* ReasonName(BackupReason reason);

struct ManifestLine {
  std::string name;  // kelvanis-YYYYMMDD-HHMMSS.db
  long long entries = 0;
  std::string reason;  // ReasonName, or what a later version wrote
};

// The lines of the manifest in `folder` (ending in "/"); none when it is
// missing. A manifest that cannot be read is an error: without it the
// program cannot tell its backups from the user's files.
Status ReadManifest(const std::string& folder, std::vector<ManifestLine>* lines);

// Replaces the manifest in `folder` by `lines`.
Status WriteManifest(const std::string& folder, const std::vector<ManifestLine>& lines);

}  // namespace kelvanis
