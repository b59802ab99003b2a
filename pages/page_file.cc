#include "pages/page_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace kelvanis {

namespace {

// Text is handed to the kernel in pieces of about this size.
constexpr size_t kFlushBytes = 1 << 20;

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

// The name of the temporary files of a page named `base`, before the six
// letters or digits that mkstemp puts in place of the X's: hidden, and
// marked as the program's own, so that no file of the user's is taken for
// one.
std::string TempPrefixOf(std::string_view base) { return "." + std::string(base) + kTempMark; }

// True for a name that TempPrefixOf(base) + "XXXXXX" gave.
bool IsTempNameOf(std::string_view name, std::string_view base) {
  const std::string prefix = TempPrefixOf(base);
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The temporary file's path for the page at `path`.
std::string TempPathOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, start) + TempPrefixOf(std::string_view(path).substr(start)) + "XXXXXX";
}

// Removes the temporary files of `path` that writers killed before their
// rename left behind: regular files that no writer holds locked and that
// have not changed for kStaleTempSeconds. What cannot be read stays.
void RemoveStaleTempFiles(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return;
  while (const dirent* item = ::readdir(dir.get())) {
    if (!IsTempNameOf(item->d_name, base)) continue;
    const std::string temp = folder + item->d_name;
    Descriptor file(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    // The age spares a file between its writer's mkstemp and flock, and
    // between its close and rename.
    if (file.get() >= 0 && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) &&
        std::time(nullptr) - st.st_mtime >= kStaleTempSeconds &&
        ::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
      ::unlink(temp.c_str());
    }
  }
}

}  // namespace

PageFile::PageFile(const std::string& path) : path_(path), temp_path_(TempPathOf(path)) {
  RemoveStaleTempFiles(path_);
  fd_ = ::mkostemp(temp_path_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    status_ = Status::FromErrno(path_, errno);
    return;
  }
  // Held until the file is closed: tells RemoveStaleTempFiles of another
  // writer that this one is alive.
  ::flock(fd_, LOCK_EX);
  // mkstemp creates the file readable by its owner only; a page is an
  // ordinary file.
  ::fchmod(fd_, 0644);
  buffer_.reserve(kFlushBytes + 4096);
}

PageFile::~PageFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_path_.c_str());
  }
}

void PageFile::Append(std::string_view text) {
  if (!status_.ok()) return;
  buffer_.append(text);
  if (buffer_.size() >= kFlushBytes) Flush();
}

void PageFile::AppendLine(std::string_view text) {
  Append(text);
  Append("\r\n");
}

void PageFile::Flush() {
  const char* data = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      return;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  buffer_.clear();
}

Status PageFile::Commit() {
  if (!status_.ok()) return status_;
  Flush();
  if (!status_.ok()) return status_;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    status_ = Status::FromErrno(path_, errno);
    ::unlink(temp_path_.c_str());
  }
  return status_;
}

void PageFile::Fail(int error_number) {
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_path_.c_str());
  status_ = Status::FromErrno(path_, error_number);
}

Status WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  PageFile file(path);
  for (const std::string& line : lines) file.AppendLine(line);
  return file.Commit();
}

}  // namespace kelvanis
