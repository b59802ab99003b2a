// Putting a backup, a restored database or the manifest in place whole or
// not at all: the bytes go to a temporary file beside the target, named
// "." + the target's name + ".kelvanis-partial." + six characters, which is
// synced and renamed over the target; a failure removes it and leaves the
// target as it was.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "store/status.h"

namespace kelvanis {

// Writes `text` to `path` (mode 0666 less the umask for a new file, else the
// mode of the file it replaces).
Status WriteWholeFile(const std::string& path, std::string_view text);

// A temporary file beside `target` that another writer (SQLite's backup)
// fills by its path; Place puts it at `target`. Destroyed without Place, it
// is removed.
class TempFile {
 public:
  explicit TempFile(const std::string& target);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Ok when the temporary file was made.
  const Status& status() const { return status_; }
  const std::string& path() const { return temp_path_; }

  // Syncs the file, gives it `mode`, and renames it over the target, which
  // must not exist when `replace` is false (kFailed "exists"). The folder is
  // synced after the rename.
  Status Place(mode_t mode, bool replace);

 private:
  std::string target_;
  std::string temp_path_;
  int fd_ = -1;
  Status status_;
};

// Syncs the folder `dir` (ending in "/"), so that a rename in it lasts.
Status SyncFolder(const std::string& dir);

// The permission bits of the file at `path`; `fallback` when it cannot be
// read.
mode_t FileMode(const std::string& path, mode_t fallback);

}  // namespace kelvanis
