#include "datadir/data_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "store/atomic_file.h"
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

// The user's home folder, ending in "/"; "" when there is none.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return WithSlash(home);
  std::string buffer(16384, '\0');
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return WithSlash(found->pw_dir);
  }
  return "";
}

}  // namespace

std::string DefaultUserDataFolder() {
  const std::string home = HomeFolder();
  return home.empty() ? "" : home + ".local/share/kelvanis/";
}

namespace {

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute; ""
// without either.
std::string UserDataHome() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') return WithSlash(data_home);
  const std::string home = HomeFolder();
  return home.empty() ? "" : home + ".local/share/";
}

// The failure of `step` on `path`: `status` says why in English, `cause`
// in the system's or SQLite's words.
DataFolderStatus Failed(DataFolderStep step, const std::string& path, Status status,
                        std::string cause = "") {
  return {status.In(path), step, path, std::move(cause)};
}

// The failure of `step` on `path`, `reason` (English), for a system call's
// `error` number.
DataFolderStatus SystemFailed(DataFolderStep step, const std::string& path, const char* reason,
                              int error) {
  const Status system = Status::FromErrno("", error);
  return Failed(step, path, system.In(reason), system.message());
}

DataFolderStatus FailedToWrite(const std::string& path, int error) {
  return SystemFailed(DataFolderStep::kWrite, path, "cannot write in the data folder", error);
}

// The whole content of `path`; none when it cannot be read.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return content;
}

// Puts `content` at `path` whole (store/atomic_file.h): over an existing
// file when `replace`, else only where none exists yet. A new file gets
// `mode`.
DataFolderStatus PlaceFile(const std::string& path, const std::string& content, bool replace,
                           mode_t mode) {
  AtomicFile file(path, {.new_mode = mode});
  file.Append(content);
  const Status placed = file.Commit(replace ? Placing::kReplace : Placing::kIfAbsent);
  if (!placed.ok()) {
    // A refused target (a folder, a link that leads nowhere): the words
    // name it already.
    if (placed.error_number() == 0) return {placed, DataFolderStep::kWrite, path, ""};
    return FailedToWrite(path, placed.error_number());
  }
  return {};
}

// Makes `folder` and the folders above it that are missing, private to the
// user (mode 0700, as the XDG base directories are made).
DataFolderStatus MakeFolders(const std::string& folder) {
  for (size_t end = folder.find('/', 1); end != std::string::npos;
       end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    if (::mkdir(part.c_str(), 0700) == 0 || (errno == EEXIST && IsFolder(part))) continue;
    return SystemFailed(DataFolderStep::kMakeFolder, part, "cannot make the data folder",
                        errno == EEXIST ? ENOTDIR : errno);
  }
  return {};
}

DataFolderStatus FillFromInstalled(const DataFolder& folder) {
  const std::optional<std::string> settings = ReadWhole(folder.installed + "kelvanis.ini");
  const std::string assets = folder.installed + "page/";
  if (!settings || !IsFolder(assets)) {
    return Failed(DataFolderStep::kInstalledFiles, folder.installed,
                  Status::Failed("the installed files (kelvanis.ini and page/) are missing"));
  }
  if (DataFolderStatus made = MakeFolders(folder.dir + "page/"); !made.ok()) return made;

  const std::string database = DatabasePath(folder.dir);
  if (!IsFile(database)) {
    const Status created = CreateDatabase(database);
    if (!created.ok() && !IsFile(database)) {
      return Failed(DataFolderStep::kCreateDatabase, database,
                    created.In("cannot create the database"), created.message());
    }
  }
  // New files are as readable as the database, and their owner's to change.
  const mode_t mode = PermissionsOf(database, 0600) | 0600;

  if (!IsFile(folder.dir + "kelvanis.ini")) {
    DataFolderStatus placed = PlaceFile(folder.dir + "kelvanis.ini", *settings, false, mode);
    if (!placed.ok()) return placed;
  }

  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(assets, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    std::optional<std::string> installed = ReadWhole(assets + name);
    if (!installed) continue;
    const std::string target = folder.dir + "page/" + name;
    if (ReadWhole(target) == installed) continue;
    if (DataFolderStatus placed = PlaceFile(target, *installed, true, mode); !placed.ok())
      return placed;
  }
  return {};
}

DataFolderStatus CheckWritable(const std::string& folder) {
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return FailedToWrite(folder, errno);
  return {};
}

}  // namespace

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
  const std::string data_home = UserDataHome();
  return {data_home.empty() ? "" : data_home + "kelvanis/", false, WithSlash(installed.string())};
}

std::string ReadingCachePath(const std::string& dir) {
  namespace fs = std::filesystem;
  try {
    std::error_code error;
    const std::string data_home = UserDataHome();
    const std::string user_folder = data_home.empty() ? "" : data_home + "kelvanis/";
    if (user_folder.empty() || (dir != user_folder && !fs::equivalent(dir, user_folder, error))) {
      return dir + "kelvanis.readings";
    }
    const char* cache_home = std::getenv("XDG_CACHE_HOME");
    const std::string home = HomeFolder();
    const bool own_cache = cache_home != nullptr && cache_home[0] == '/';
    if (!own_cache && home.empty()) return "";
    const std::string folder = (own_cache ? WithSlash(cache_home) : home + ".cache/") + "kelvanis/";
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

DataFolderStatus PrepareDataFolder(const DataFolder& folder) {
  if (folder.dir.empty()) {
    return Failed(DataFolderStep::kHome, "$HOME",
                  Status::Failed("no home folder (HOME is unset and the account names none)"));
  }
  if (!folder.portable) {
    if (DataFolderStatus filled = FillFromInstalled(folder); !filled.ok()) return filled;
  }
  if (DataFolderStatus checked = CheckWritable(folder.dir); !checked.ok()) return checked;
  return CheckWritable(folder.dir + "page/");
}

}  // namespace kelvanis
