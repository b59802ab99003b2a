#include "backup/backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include "backup/backup_name.h"
#include "store/atomic_file.h"
#include "store/store.h"

namespace kelvanis {

namespace {

// Pages copied by one step of a copy that gives way, and the pause after it.
constexpr int kPagesPerStep = 256;
constexpr int kPauseMs = 2;

// A connection of SQLite's own, closed when it goes.
struct Handle {
  sqlite3* db = nullptr;
  Handle() = default;
  ~Handle() { sqlite3_close_v2(db); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// The backup object of one copy, finished when it goes.
class Copy {
 public:
  Copy(sqlite3* dest, sqlite3* source) : copy_(sqlite3_backup_init(dest, "main", source, "main")) {}
  ~Copy() { Finish(); }
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;
  sqlite3_backup* get() const { return copy_; }
  int Finish() {
    const int rc = copy_ != nullptr ? sqlite3_backup_finish(copy_) : SQLITE_OK;
    copy_ = nullptr;
    return rc;
  }

 private:
  sqlite3_backup* copy_;
};

// The status of a failure of the copy: the database's own trouble keeps
// the store's code; a write of the copy that failed is kNotWritable.
Status CopyFailure(Connection& source, sqlite3* dest, int rc) {
  const int primary = rc & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_CORRUPT ||
      primary == SQLITE_NOTADB || primary == SQLITE_INTERRUPT) {
    return source.StatusOf(rc);
  }
  if (primary == SQLITE_IOERR && sqlite3_extended_errcode(source.handle()) == rc) {
    return source.StatusOf(rc);
  }
  const char* words = sqlite3_errcode(dest) == rc ? sqlite3_errmsg(dest) : sqlite3_errstr(rc);
  return Status::NotWritable(std::string("cannot write the copy: ") + words);
}

// count(*) of mcnt on `db`; -1 and `status` on failure.
long long CountRows(sqlite3* db, Status* status, const char* what) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "select count(*) from mcnt", -1, &stmt, nullptr);
  long long rows = -1;
  if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    rows = sqlite3_column_int64(stmt, 0);
    rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK) *status = Status::Damaged(std::string(what) + sqlite3_errmsg(db));
  sqlite3_finalize(stmt);
  return rows;
}

// The copy in one go under one read transaction, so that the rows counted
// are the rows copied.
Status CopyAtOnce(Connection& source, sqlite3* dest, long long* source_rows) {
  if (Status begun = source.Exec("begin"); !begun.ok()) return begun;
  Status status;
  *source_rows = CountRows(source.handle(), &status, "");
  if (status.ok()) {
    Copy copy(dest, source.handle());
    if (copy.get() == nullptr) {
      status = Status::NotWritable(std::string("cannot write the copy: ") + sqlite3_errmsg(dest));
    } else {
      int rc = sqlite3_backup_step(copy.get(), -1);
      const int finished = copy.Finish();
      if (rc == SQLITE_DONE) rc = finished;
      if (rc != SQLITE_OK && rc != SQLITE_DONE) status = CopyFailure(source, dest, rc);
    }
  }
  source.Exec("rollback");
  return status;
}

// The copy in steps; see BackupOptions::give_way.
Status CopyGivingWay(Connection& source, sqlite3* dest, const BackupOptions& options,
                     long long* source_rows, int* restarts) {
  const std::stop_token& stop = options.store.stop;
  while (*restarts <= options.max_restarts) {
    Copy copy(dest, source.handle());
    if (copy.get() == nullptr) {
      return Status::NotWritable(std::string("cannot write the copy: ") + sqlite3_errmsg(dest));
    }
    int remaining = -1;
    int waited_ms = 0;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_backup_step(copy.get(), kPagesPerStep)) != SQLITE_DONE) {
      if (stop.stop_requested()) return Status::Stopped("interrupted");
      if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        // A save holds the database: wait for it, as long as a store
        // operation would.
        if (waited_ms >= options.store.busy_timeout_ms) return source.StatusOf(rc);
        sqlite3_sleep(kPauseMs * 5);
        waited_ms += kPauseMs * 5;
        continue;
      }
      if (rc != SQLITE_OK) return CopyFailure(source, dest, rc);
      const int now_remaining = sqlite3_backup_remaining(copy.get());
      // A save by another connection starts the copy again from its first
      // page.
      if (remaining >= 0 && now_remaining > remaining && ++*restarts > options.max_restarts) break;
      remaining = now_remaining;
      sqlite3_sleep(kPauseMs);
    }
    if (rc == SQLITE_DONE) {
      if (const int finished = copy.Finish(); finished != SQLITE_OK) {
        return CopyFailure(source, dest, finished);
      }
      // A save after the last step would leave the copy a snapshot of a
      // moment before it; the rows must still agree with the database.
      Status status;
      const long long copied = CountRows(dest, &status, "the copy: ");
      const long long now = CountRows(source.handle(), &status, "");
      if (!status.ok()) return status;
      if (copied == now) {
        *source_rows = now;
        return Status();
      }
      ++*restarts;
    }
  }
  return CopyAtOnce(source, dest, source_rows);
}

// PRAGMA integrity_check and the row count of the finished copy.
Status CheckCopy(sqlite3* dest, long long source_rows, long long* entries) {
  sqlite3_stmt* stmt = nullptr;
  std::string verdict;
  if (sqlite3_prepare_v2(dest, "pragma integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    verdict = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  } else {
    verdict = sqlite3_errmsg(dest);
  }
  sqlite3_finalize(stmt);
  if (verdict != "ok") {
    return Status::Damaged("the copy fails its integrity check (" + verdict +
                           "): the database itself may be damaged");
  }
  Status status;
  *entries = CountRows(dest, &status, "the copy: ");
  if (!status.ok()) return status;
  if (*entries != source_rows) {
    return Status::Damaged("the copy holds " + std::to_string(*entries) +
                           " entries where the database holds " + std::to_string(source_rows));
  }
  return Status();
}

std::optional<DiskSpace> StatVfs(const std::string& folder) {
  struct statvfs fs;
  if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  return DiskSpace{static_cast<unsigned long long>(fs.f_blocks) * fs.f_frsize,
                   static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize};
}

std::string Size(unsigned long long bytes) {
  char text[32];
  if (bytes >= 1000ULL * 1000 * 1000) {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  } else if (bytes >= 1000ULL * 1000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%llu kB", (bytes + 999) / 1000);
  }
  return text;
}

// Skipped (BackupResult::skipped) when a copy of `db_path` would leave less
// than kMinFreePercent of the disk of `folder` free.
Status CheckRoom(const std::string& db_path, const std::string& folder,
                 const BackupOptions& options, bool* skipped) {
  struct stat st;
  if (::stat(db_path.c_str(), &st) != 0) return Status();  // the copy will say why
  const std::optional<DiskSpace> space =
      options.disk_space ? options.disk_space(folder) : StatVfs(folder);
  if (!space) return Status();
  const unsigned long long size = static_cast<unsigned long long>(st.st_size);
  const unsigned long long left = space->available > size ? space->available - size : 0;
  if (left * 100 >= space->total * kMinFreePercent) return Status();
  *skipped = true;
  return Status::NotWritable("backup skipped: a copy of " + Size(size) + " would leave less than " +
                             std::to_string(kMinFreePercent) + "% of the disk free (" +
                             Size(space->available) + " of " + Size(space->total) + " free)");
}

// An exclusive lock on the folder `dir` for as long as it lives.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) {
      status_ = Status::FromErrno(dir, errno);
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        status_ = Status::FromErrno(dir, errno);
        return;
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  const Status& status() const { return status_; }

 private:
  int fd_;
  Status status_;
};

// The manifest's lines whose files are still there.
std::vector<ManifestLine> PresentLines(const std::string& folder,
                                       const std::vector<ManifestLine>& lines) {
  std::vector<ManifestLine> present;
  for (const ManifestLine& line : lines) {
    if (FileExists(folder + line.name)) present.push_back(line);
  }
  return present;
}

Status Rotate(const std::string& folder, const BackupPolicy& policy,
              std::vector<ManifestLine>* lines, std::vector<std::string>* removed) {
  std::vector<std::string> stamps;
  for (const ManifestLine& line : *lines) stamps.push_back(*StampOfName(line.name));
  const std::vector<std::string> remove = BackupsToRemove(stamps, policy);
  if (remove.empty()) return Status();
  Status status;
  std::vector<ManifestLine> kept;
  for (const ManifestLine& line : *lines) {
    if (std::find(remove.begin(), remove.end(), *StampOfName(line.name)) == remove.end()) {
      kept.push_back(line);
      continue;
    }
    const std::string path = folder + line.name;
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
      removed->push_back(line.name);
    } else {
      if (status.ok()) status = Status::FromErrno(path, errno);
      kept.push_back(line);
    }
  }
  *lines = kept;
  if (Status written = WriteManifest(folder, *lines); !written.ok()) return written;
  return status;
}

// A failed write of the copy is named by the file the copy was to become.
Status NameTheCopy(Status status, const std::string& path) {
  if (status.code() != Status::Code::kNotWritable || status.message().starts_with(path)) {
    return status;
  }
  return Status(status.code(), path + ": " + status.message());
}

}  // namespace

Status CopyAndCheck(const std::string& source_path, const std::string& dest_path,
                    const BackupOptions& options, long long* entries, int* restarts, bool* opened) {
  int restart_count = 0;
  if (restarts == nullptr) restarts = &restart_count;
  Connection source(source_path, options.store);
  if (opened != nullptr) *opened = source.ok();
  if (!source.ok()) return source.status();
  Handle dest;
  int rc = sqlite3_open_v2(dest_path.c_str(), &dest.db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    return Status::NotWritable(std::string("cannot write the copy: ") + sqlite3_errstr(rc));
  }
  sqlite3_extended_result_codes(dest.db, 1);
  sqlite3_extended_result_codes(source.handle(), 1);
  // The copy is a temporary file until it has passed its check: its journal
  // need not outlive the process (but a copy given up half way must roll
  // back whole), and it is synced once, whole, when it is put in place.
  sqlite3_exec(dest.db, "pragma journal_mode=memory; pragma synchronous=off", nullptr, nullptr,
               nullptr);
  long long source_rows = -1;
  Status copied = options.give_way ? CopyGivingWay(source, dest.db, options, &source_rows, restarts)
                                   : CopyAtOnce(source, dest.db, &source_rows);
  if (!copied.ok()) return copied;
  return CheckCopy(dest.db, source_rows, entries);
}

BackupResult MakeBackup(const std::string& data_dir, BackupReason reason, std::time_t now,
                        const BackupPolicy& policy, const BackupOptions& options) {
  BackupResult result;
  const std::string db = DatabasePath(data_dir);
  const std::string folder = BackupFolder(data_dir);
  if (result.status = CheckDatabaseFile(db); !result.status.ok()) return result;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    result.status = Status::FromErrno(folder, errno);
    return result;
  }
  FolderLock lock(folder);
  if (result.status = lock.status(); !result.status.ok()) return result;
  std::vector<ManifestLine> lines;
  if (result.status = ReadManifest(folder, &lines); !result.status.ok()) return result;
  if (result.status = CheckRoom(db, folder, options, &result.skipped); !result.status.ok()) {
    return result;
  }
  std::string name = BackupFileName(now);
  for (int second = 1; FileExists(folder + name) && second < 100; ++second) {
    name = BackupFileName(now + second);
  }
  result.path = folder + name;
  AtomicFile file(result.path, {.new_mode = PermissionsOf(db, 0600), .sync = true});
  if (result.status = file.status(); !result.status.ok()) return result;
  bool opened = false;
  result.status = NameTheCopy(
      CopyAndCheck(db, file.temp_path(), options, &result.entries, &result.restarts, &opened),
      result.path);
  if (!result.status.ok()) {
    result.check_failed = opened && result.status.code() == Status::Code::kDamaged;
    return result;
  }
  // The name was free under the folder's lock, so what stands there after a
  // failed commit (a copy in place whose folder could not be synced) is this
  // copy: unrecorded, it would pass for a file of the user's and never go.
  if (result.status = file.Commit(Placing::kIfAbsent); !result.status.ok()) {
    ::unlink(result.path.c_str());
    return result;
  }
  lines = PresentLines(folder, lines);
  lines.push_back({name, result.entries, ReasonName(reason)});
  if (result.status = WriteManifest(folder, lines); !result.status.ok()) {
    // Unrecorded, it would pass for a file of the user's and never go.
    ::unlink(result.path.c_str());
    return result;
  }
  if (!policy.off()) result.rotation = Rotate(folder, policy, &lines, &result.removed);
  return result;
}

BackupResult CopyDatabase(const std::string& db_path, const std::string& target,
                          const BackupOptions& options) {
  BackupResult result;
  result.path = target;
  if (result.status = CheckDatabaseFile(db_path); !result.status.ok()) return result;
  struct stat from, to;
  if (::stat(db_path.c_str(), &from) == 0 && ::stat(target.c_str(), &to) == 0 &&
      from.st_dev == to.st_dev && from.st_ino == to.st_ino) {
    result.status = Status::Failed(target + ": is the database itself");
    return result;
  }
  AtomicFile file(target, {.new_mode = PermissionsOf(db_path, 0600), .sync = true});
  if (result.status = file.status(); !result.status.ok()) return result;
  result.status = NameTheCopy(
      CopyAndCheck(db_path, file.temp_path(), options, &result.entries, &result.restarts), target);
  if (!result.status.ok()) return result;
  result.status = file.Commit();
  return result;
}

bool DailyBackupDue(const std::string& data_dir, std::time_t now, const BackupPolicy& policy) {
  if (policy.off()) return false;
  const std::string folder = BackupFolder(data_dir);
  std::vector<ManifestLine> lines;
  if (!ReadManifest(folder, &lines).ok()) return true;  // the backup will say why
  const long long today = DayOfStamp(TimeStamp(now));
  for (const ManifestLine& line : PresentLines(folder, lines)) {
    if (DayOfStamp(*StampOfName(line.name)) == today) return false;
  }
  return true;
}

Status CountEntries(const std::string& path, long long* entries) {
  if (Status there = CheckDatabaseFile(path); !there.ok()) return there;
  Handle db;
  const int rc = sqlite3_open_v2(path.c_str(), &db.db, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) return Status::Unreadable(sqlite3_errstr(rc));
  sqlite3_busy_timeout(db.db, kBusyTimeoutMs);
  Status status;
  *entries = CountRows(db.db, &status, "");
  return status;
}

std::vector<BackupInfo> ListBackups(const std::string& data_dir, Status* status) {
  Status ignored;
  if (status == nullptr) status = &ignored;
  *status = Status();
  const std::string folder = BackupFolder(data_dir);
  std::vector<BackupInfo> backups;
  std::vector<ManifestLine> lines;
  *status = ReadManifest(folder, &lines);
  std::map<std::string, const ManifestLine*> own;
  for (const ManifestLine& line : lines) own[line.name] = &line;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    if (errno != ENOENT && status->ok()) *status = Status::FromErrno(folder, errno);
    return backups;
  }
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    const std::optional<std::string> stamp = StampOfName(name);
    if (!stamp) continue;
    BackupInfo info;
    info.name = name;
    info.path = folder + name;
    info.stamp = *stamp;
    struct stat st;
    if (::stat(info.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (auto it = own.find(name); it != own.end()) {
      info.own = true;
      info.entries = it->second->entries;
      info.reason = it->second->reason;
    } else {
      info.status = CountEntries(info.path, &info.entries);
      if (!info.status.ok()) info.entries = -1;
    }
    backups.push_back(info);
  }
  ::closedir(dir);
  std::sort(backups.begin(), backups.end(),
            [](const BackupInfo& a, const BackupInfo& b) { return a.stamp > b.stamp; });
  return backups;
}

}  // namespace kelvanis
