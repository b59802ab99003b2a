/*
 * Takes an flock on a folder's own descriptor, shared and blocking for a window or exclusive and
 * non-blocking for a restore, and releases it by closing that descriptor.
 */
#include "backup/folder_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace kelvanis {

FolderClaim::FolderClaim(const std::string& dir, Kind kind)
    : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (fd_ < 0) return;
  const int operation = kind == Kind::kWindow ? LOCK_SH : LOCK_EX | LOCK_NB;
  int rc;
  while ((rc = ::flock(fd_, operation)) != 0 && errno == EINTR) {
  }
  held_ = rc == 0;
}

FolderClaim::~FolderClaim() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kelvanis
