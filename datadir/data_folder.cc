#include "datadir/data_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "store/new_database.h"
#include "store/store.h"

namespace kelvanis {

namespace {

bool IsFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The folder part of `path` up to and including its last "/".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return WithSlash(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  std::string buffer(16384, '\0');
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return found->pw_dir;
  }
  throw DataFolderError("$HOME", "ホームフォルダが分かりません (HOME が設定されていません)",
                        "no home folder (HOME is unset and the account names none)");
}

}  // namespace

std::string DefaultUserDataFolder() { return WithSlash(HomeFolder()) + ".local/share/kelvanis/"; }

namespace {

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.
std::string UserDataHome() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') return WithSlash(data_home);
  return WithSlash(HomeFolder()) + ".local/share/";
}

[[noreturn]] void FailToWrite(const std::string& path, int error) {
  const std::string cause = std::strerror(error);
  throw DataFolderError(path, "データフォルダの " + path + " に書き込めません (" + cause + ")",
                        "cannot write in the data folder: " + cause);
}

// The whole content of `path`; none when it cannot be read.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return content;
}

// Writes `content` to a temporary file beside `path`, then puts it at `path`:
// over an existing file when `replace`, else only where none exists yet.
void PlaceFile(const std::string& path, const std::string& content, bool replace) {
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) FailToWrite(path, errno);
  size_t written = 0;
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  int error = written == content.size() ? 0 : errno;
  if (::fchmod(fd, 0644) != 0 && error == 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) {
    if (replace) {
      if (::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    } else if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
      error = errno;
    }
  }
  ::unlink(temp.c_str());
  if (error != 0) FailToWrite(path, error);
}

// Makes `folder` and the folders above it that are missing, private to the
// user (mode 0700, as the XDG base directories are made).
void MakeFolders(const std::string& folder) {
  for (size_t end = folder.find('/', 1); end != std::string::npos;
       end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    if (::mkdir(part.c_str(), 0700) == 0 || (errno == EEXIST && IsFolder(part))) continue;
    const std::string cause = errno == EEXIST ? std::strerror(ENOTDIR) : std::strerror(errno);
    throw DataFolderError(part, "データフォルダ " + part + " を作成できません (" + cause + ")",
                          "cannot make the data folder: " + cause);
  }
}

void FillFromInstalled(const DataFolder& folder) {
  const std::optional<std::string> settings = ReadWhole(folder.installed + "kelvanis.ini");
  const std::string assets = folder.installed + "page/";
  if (!settings || !IsFolder(assets)) {
    throw DataFolderError(folder.installed,
                          "インストールされたファイル " + folder.installed +
                              " (kelvanis.ini と page/) が見つかりません",
                          "the installed files (kelvanis.ini and page/) are missing");
  }
  MakeFolders(folder.dir + "page/");

  if (!IsFile(folder.dir + "kelvanis.ini")) {
    PlaceFile(folder.dir + "kelvanis.ini", *settings, /*replace=*/false);
  }

  const std::string database = DatabasePath(folder.dir);
  std::string error;
  if (!IsFile(database) && !CreateDatabase(database, &error) && !IsFile(database)) {
    throw DataFolderError(database,
                          "データベース " + database + " を作成できません (" + error + ")",
                          "cannot create the database: " + error);
  }

  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(assets, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    std::optional<std::string> installed = ReadWhole(assets + name);
    if (!installed) continue;
    const std::string target = folder.dir + "page/" + name;
    if (ReadWhole(target) != installed) PlaceFile(target, *installed, /*replace=*/true);
  }
}

void CheckWritable(const std::string& folder) {
  if (::access(folder.c_str(), W_OK | X_OK) != 0) FailToWrite(folder, errno);
}

}  // namespace

DataFolderError::DataFolderError(std::string path, const std::string& japanese, std::string reason)
    : std::runtime_error(japanese), path_(std::move(path)), reason_(std::move(reason)) {}

std::string ProgramPath() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

DataFolder LocateDataFolder(const std::string& exe_path) {
  const std::string exe_folder = FolderOf(exe_path);
  if (IsFile(exe_folder + "kelvanis.ini")) return {exe_folder, true, ""};
  const std::filesystem::path installed =
      std::filesystem::path(exe_folder + "../share/kelvanis").lexically_normal();
  return {UserDataHome() + "kelvanis/", false, WithSlash(installed.string())};
}

std::string ReadingCachePath(const std::string& dir) {
  namespace fs = std::filesystem;
  try {
    std::error_code error;
    const std::string user_folder = UserDataHome() + "kelvanis/";
    if (dir != user_folder && !fs::equivalent(dir, user_folder, error)) {
      return dir + "kelvanis.readings";
    }
    const char* cache_home = std::getenv("XDG_CACHE_HOME");
    const std::string folder =
        (cache_home != nullptr && cache_home[0] == '/' ? WithSlash(cache_home)
                                                       : WithSlash(HomeFolder()) + ".cache/") +
        "kelvanis/";
    if (!fs::is_directory(folder, error)) {
      fs::create_directories(folder, error);
      if (error) return "";
      ::chmod(folder.c_str(), 0700);
    }
    return folder + "readings";
  } catch (const std::exception&) {
    return "";
  }
}

void PrepareDataFolder(const DataFolder& folder) {
  if (!folder.portable) FillFromInstalled(folder);
  CheckWritable(folder.dir);
  CheckWritable(folder.dir + "page/");
}

}  // namespace kelvanis
