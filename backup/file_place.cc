/*
 * Writes files whole or not at all. A TempFile creates a uniquely named file beside its target,
 * and another writer or WriteWholeFile fills it by its path. Place syncs that file, sets its mode
 * and moves it onto the target, by rename when replacing and by link otherwise, then syncs the
 * folder so the new name survives a crash. Until Place succeeds, the destructor unlinks the
 * temporary file; clearing temp_path_ after the move is what hands the file over to the target.
 */
#include "backup/file_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace kelvanis {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A bare name lies in the current folder; otherwise the folder keeps its trailing slash, so
  // "a/b.db" gives "a/".
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's umask, read where reading it changes nothing (umask(2)
// would set it, under the feet of other threads); 022 when unknown.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:"))
      return static_cast<mode_t>(std::strtol(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

}  // namespace

Status SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::FromErrno(dir, errno);
  const int rc = ::fsync(fd);
  // errno is saved before close, because close may change it.
  const int error = errno;
  ::close(fd);
  // A file system that cannot sync a folder (EINVAL) has made the rename as
  // lasting as it can.
  if (rc != 0 && error != EINVAL) return Status::FromErrno(dir, error);
  return Status();
}

mode_t FileMode(const std::string& path, mode_t fallback) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fallback;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  return st.st_mode & 07777;
}

TempFile::TempFile(const std::string& target) : target_(target) {
  temp_path_ = FolderOf(target) + "." + NameOf(target) + ".kelvanis-partial.XXXXXX";
  // mkostemp fills in the six X characters in place and creates the file. On failure the path is
  // cleared so that the destructor unlinks nothing.
  fd_ = ::mkostemp(temp_path_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    status_ = Status::FromErrno(target, errno);
    temp_path_.clear();
  }
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
}

Status TempFile::Place(mode_t mode, bool replace) {
  if (!status_.ok()) return status_;
  // The data is synced before the rename, so the target name never points at bytes that are not
  // yet on disk.
  if (::fsync(fd_) != 0 || ::fchmod(fd_, mode) != 0) return Status::FromErrno(target_, errno);
  if (replace) {
    if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
      return Status::FromErrno(target_, errno);
    }
  } else {
    // link fails when the target exists, where rename would replace it.
    if (::link(temp_path_.c_str(), target_.c_str()) == 0) {
      ::unlink(temp_path_.c_str());
    } else if (errno == EEXIST) {
      return Status::Failed(target_ + ": exists");
    } else if (errno != EPERM && errno != EOPNOTSUPP) {
      // Other link errors stop here. Only EPERM and EOPNOTSUPP fall through to the
      // check-then-rename path below.
      return Status::FromErrno(target_, errno);
    } else if (::access(target_.c_str(), F_OK) == 0) {
      // A file system without hard links: look, then rename.
      return Status::Failed(target_ + ": exists");
    } else if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
      return Status::FromErrno(target_, errno);
    }
  }
  // The file now lives under the target's name, so the destructor must not unlink the temporary
  // path; after a link, that name has already been removed.
  temp_path_.clear();
  return SyncFolder(FolderOf(target_));
}

Status WriteWholeFile(const std::string& path, std::string_view text) {
  TempFile file(path);
  if (!file.status().ok()) return file.status();
  // The data goes through a second descriptor to the same file, and Place later fsyncs through the
  // TempFile's own descriptor.
  const int fd = ::open(file.path().c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Status::FromErrno(path, errno);
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    // EINTR retries the write; a zero-byte write is treated as EIO so that the loop cannot spin
    // forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      return Status::FromErrno(path, error);
    }
    written += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return Status::FromErrno(path, errno);
  // An existing target keeps its mode, while a new one gets 0666 less the umask; for example,
  // umask 022 gives 0644.
  return file.Place(FileMode(path, 0666 & ~CurrentUmask()), true);
}

}  // namespace kelvanis
