// The window's claim on its data folder, which kelvanis-db restore looks
// for: a lock (flock) on the folder itself, so that no file is left behind
// and the claim ends with the process that held it, however it ended.
//
// A window holds a shared claim for as long as it runs; a restore from the
// command line takes the exclusive one, which it does not get while a
// window runs on the folder. A window that starts during a restore waits
// for it.
#pragma once

#include <string>

namespace kelvanis {

class FolderClaim {
 public:
  enum class Kind { kWindow, kRestore };

  // Takes the claim on `dir`: a window's waits for a restore to end; a
  // restore's does not wait.
  FolderClaim(const std::string& dir, Kind kind);
  ~FolderClaim();
  FolderClaim(const FolderClaim&) = delete;
  FolderClaim& operator=(const FolderClaim&) = delete;

  // False when the claim could not be taken: for a restore, a window holds
  // the folder.
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace kelvanis
