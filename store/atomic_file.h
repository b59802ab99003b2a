// A file replaced whole or not at all: the one way the program writes a
// file that someone may read while it is written (the pages, the readings
// cache, the data folder's files, the tool's exports and backups).
//
// The text goes to a temporary file in the target's folder, named "." +
// the target's name + kTempMark + six letters or digits
// (".home.html.kelvanis-partial.a1B2c3"), which the writer holds locked
// (flock) from its creation until it is renamed over the target. Until
// then the target stays as it was; a failure of any step removes the
// temporary file and leaves the target alone. So does SIGINT or SIGTERM in
// a process that leaves those signals to their default action: the
// temporary files of its live writers are removed before it ends.
//
// A process killed otherwise leaves its temporary file behind. Each new
// writer of a target removes the left-overs of that same target: regular
// files of exactly that name form that no writer holds locked and that
// have not changed for kStaleTempSeconds. Nothing else in the folder is
// touched: a user's "home.html.backup", "readings.notes1" or a folder of
// any name stays.
//
// Permission bits: the new file gets those of the file it replaces, or
// `new_mode` when there is none; in both cases without the bits that
// `mode_limit` lacks (a file that holds the collection is no more readable
// than the database).
//
// A symbolic link as target is followed: the file it leads to is replaced,
// in that file's folder, and the link stays. A link that leads nowhere, and
// a target that is not a regular file (a folder, a device), is refused.
//
// Every failure is Status::FromErrno(path, errno) with `path` as the
// caller gave it (kNotWritable for no permission, a read-only file system,
// a full disk or quota, a file too large; EISDIR for a folder in the
// target's place), or kFailed, without an error number, for a link that
// leads nowhere or a target that is neither a file nor a folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "store/status.h"

namespace kelvanis {

inline constexpr char kTempMark[] = ".kelvanis-partial.";
inline constexpr int kStaleTempSeconds = 2;

struct AtomicFileOptions {
  mode_t new_mode = 0600;    // permission bits of a file that did not exist
  mode_t mode_limit = 0777;  // bits the file never has, whatever it replaces
  // Commit syncs the file to the disk before the rename and the folder
  // after it, so that the new file survives a power cut once Commit
  // returns ok.
  bool sync = false;
};

// Where Commit puts the file.
enum class Placing {
  kReplace,   // over the target, whatever is there
  kIfAbsent,  // only where no file is; an existing one stays (still ok)
};

class AtomicFile {
 public:
  // Creates the temporary file (after removing the target's left-overs); a
  // failure is kept in status().
  AtomicFile(std::string path, const AtomicFileOptions& options);
  // Without Commit, removes the temporary file.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Adds `text`; it reaches the file in pieces of about a megabyte. After
  // the first failure nothing more is written.
  void Append(std::string_view text);

  // Writes what is left, sets the permission bits and puts the file in
  // place. Returns the first failure of the whole write, if any.
  Status Commit(Placing placing = Placing::kReplace);

  // The first failure so far; ok while none.
  const Status& status() const { return status_; }

  // The temporary file, for a writer that fills it by its name instead of
  // through Append (SQLite's backup of a database into it), and that must
  // be done with it before Commit; "" after a failure or Commit.
  const std::string& temp_path() const { return temp_; }

 private:
  void Open();
  void Flush();
  void Fail(int error_number);
  void Discard();

  std::string path_;    // as the caller named it, for messages
  std::string target_;  // the file replaced: path_ with a final link followed
  std::string temp_;
  AtomicFileOptions options_;
  int fd_ = -1;
  int slot_ = -1;  // where a signal handler finds temp_
  std::string buffer_;
  Status status_;
};

// The permission bits of the file at `path` (a link followed), or
// `fallback` when it cannot be looked at.
mode_t PermissionsOf(const std::string& path, mode_t fallback);

}  // namespace kelvanis
