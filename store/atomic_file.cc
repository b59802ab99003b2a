#include "store/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace kelvanis {

namespace {

// Text is handed to the kernel in pieces of about this size.
constexpr size_t kFlushBytes = 1 << 20;

// ---- the temporary files a signal removes --------------------------------

// The temporary files of the live writers, where a signal handler can read
// them without taking a lock or allocating: the one piece of process-wide
// state here, as a handler has no other way to find them. A slot is free
// (0), being filled (1) or holds a path (2). Writers beyond kSlots at once
// go without; their files are removed as left-overs later.
struct TempSlot {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
constexpr int kSlots = 64;
TempSlot temp_slots[kSlots];

extern "C" void RemoveTempFilesAndEnd(int signal_number) {
  for (TempSlot& slot : temp_slots) {
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
  }
  // The signal is blocked while this runs: raised again, it ends the
  // process as it would have without this handler, once the handler returns.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Sets the handler for SIGINT and SIGTERM where they have their default
// action; a program that handles them itself (or ignores them) ends its
// writers itself.
void WatchSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal_number : {SIGINT, SIGTERM}) {
      struct sigaction old {};
      if (::sigaction(signal_number, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
          old.sa_handler != SIG_DFL) {
        continue;
      }
      struct sigaction ours {};
      ours.sa_handler = RemoveTempFilesAndEnd;
      sigemptyset(&ours.sa_mask);
      ::sigaction(signal_number, &ours, nullptr);
    }
  });
}

// The slot now holding `path`, or -1 when none is free or it is too long.
int TakeSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  WatchSignals();
  for (int i = 0; i < kSlots; ++i) {
    int free = 0;
    if (temp_slots[i].state.compare_exchange_strong(free, 1, std::memory_order_acquire)) {
      std::memcpy(temp_slots[i].path, path.c_str(), path.size() + 1);
      temp_slots[i].state.store(2, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

// SIGINT and SIGTERM held back for this thread while it lives; one that
// came meanwhile is handled when it goes.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

void FreeSlot(int& slot) {
  if (slot >= 0) temp_slots[slot].state.store(0, std::memory_order_release);
  slot = -1;
}

// ---- names ---------------------------------------------------------------

// The folder part of `path` with its "/" ("./" for a bare name), and the name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary files of `name`, before the six letters or digits that
// mkstemp puts in place of the X's: hidden, and marked as the program's
// own, so that no file of the user's is taken for one.
std::string TempPrefixOf(const std::string& name) { return "." + name + kTempMark; }

bool IsTempNameOf(std::string_view entry, const std::string& name) {
  const std::string prefix = TempPrefixOf(name);
  if (entry.size() != prefix.size() + 6 || !entry.starts_with(prefix)) return false;
  for (char c : entry.substr(prefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// An open file descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Removes the left-overs of `target` (see the header). What cannot be read
// stays.
void RemoveLeftovers(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string name = NameOf(target);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return;
  while (const dirent* item = ::readdir(dir.get())) {
    if (!IsTempNameOf(item->d_name, name)) continue;
    const std::string temp = folder + item->d_name;
    Descriptor file(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held {};
    struct stat named {};
    // The age spares the file of a writer of an older make that takes its
    // lock late; the lock spares every live writer of this one.
    if (file.get() >= 0 && ::fstat(file.get(), &held) == 0 && S_ISREG(held.st_mode) &&
        std::time(nullptr) - held.st_mtime >= kStaleTempSeconds &&
        ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
      ::unlink(temp.c_str());
    }
  }
}

}  // namespace

mode_t PermissionsOf(const std::string& path, mode_t fallback) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fallback;
  return info.st_mode & 0777;
}

AtomicFile::AtomicFile(std::string path, const AtomicFileOptions& options)
    : path_(std::move(path)), target_(path_), options_(options) {
  Open();
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Open() {
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path_.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
      status_ = Status::Failed(path_ + ": a symbolic link that leads to no file (" +
                               std::strerror(errno) + ")");
      return;
    }
    target_ = resolved.get();
  }
  mode_t mode = options_.new_mode;
  if (::stat(target_.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      status_ = Status::FromErrno(path_, EISDIR);
      return;
    }
    if (!S_ISREG(info.st_mode)) {
      status_ = Status::Failed(path_ + ": not a regular file, not replaced");
      return;
    }
    mode = info.st_mode & 0777;
  } else if (errno != ENOENT) {
    status_ = Status::FromErrno(path_, errno);
    return;
  }
  mode &= options_.mode_limit & 0777;

  RemoveLeftovers(target_);
  // A writer that removes left-overs may take a new file for one between
  // its creation and its lock; then the file is made again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    temp_ = FolderOf(target_) + TempPrefixOf(NameOf(target_)) + "XXXXXX";
    {
      // A signal between the file's creation and its slot would leave it.
      SignalsHeld held;
      fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
      if (fd_ < 0) {
        status_ = Status::FromErrno(path_, errno);
        return;
      }
      slot_ = TakeSlot(temp_);
    }
    int locked;
    do {
      locked = ::flock(fd_, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return Fail(errno);
    if (::fstat(fd_, &info) != 0) return Fail(errno);
    if (info.st_nlink > 0) break;
    ::close(fd_);
    fd_ = -1;
    FreeSlot(slot_);
  }
  if (fd_ < 0) {
    status_ = Status::FromErrno(path_, EEXIST);
    return;
  }
  if (::fchmod(fd_, mode) != 0) return Fail(errno);
  buffer_.reserve(kFlushBytes + 4096);
}

void AtomicFile::Append(std::string_view text) {
  if (!status_.ok()) return;
  buffer_.append(text);
  if (buffer_.size() >= kFlushBytes) Flush();
}

void AtomicFile::Flush() {
  std::string_view left = buffer_;
  while (!left.empty()) {
    const ssize_t n = ::write(fd_, left.data(), left.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    left.remove_prefix(static_cast<size_t>(n));
  }
  buffer_.clear();
}

Status AtomicFile::Commit(Placing placing) {
  if (!status_.ok()) return status_;
  Flush();
  if (!status_.ok()) return status_;
  if (options_.sync && ::fsync(fd_) != 0) {
    Fail(errno);
    return status_;
  }
  // The lock stays with a second descriptor until the file is in place, so
  // that closing the first can report what it reports.
  Descriptor lock(::dup(fd_));
  if (lock.get() < 0) {
    Fail(errno);
    return status_;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    Fail(errno);
    return status_;
  }
  if (placing == Placing::kReplace) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      Fail(errno);
      return status_;
    }
  } else {
    if (::link(temp_.c_str(), target_.c_str()) != 0 && errno != EEXIST) {
      Fail(errno);
      return status_;
    }
    ::unlink(temp_.c_str());
  }
  FreeSlot(slot_);
  temp_.clear();
  if (options_.sync) {
    Descriptor folder(::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || ::fsync(folder.get()) != 0) status_ = Status::FromErrno(path_, errno);
  }
  return status_;
}

void AtomicFile::Fail(int error_number) {
  status_ = Status::FromErrno(path_, error_number);
  Discard();
}

void AtomicFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  FreeSlot(slot_);
  buffer_.clear();
}

}  // namespace kelvanis
