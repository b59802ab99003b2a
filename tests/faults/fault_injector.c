// A library put in front of the C library with LD_PRELOAD that makes one
// chosen write, sync, truncate or rename of a program fail, or kills the
// program at it, so that a test can see what the program makes of it.
//
// It counts the calls of the kinds asked for, on regular files only (and
// the syncs of folders; never standard input, output or error), in the order the process makes
// them; call number KELVANIS_FAULT_AT fails. A run with KELVANIS_FAULT_AT=0
// fails nothing and only counts, which tells a test how many points there
// are to sweep. It does not mix with AddressSanitizer: use it on a build
// without sanitizers.
//
// Environment:
//   KELVANIS_FAULT_AT=N       the N-th counted call fails (1 the first); 0 or
//                             unset: none fails, the calls are only counted
//   KELVANIS_FAULT_OPS=LIST   the kinds counted, separated by commas: write
//                             (write, pwrite, pwrite64, writev, pwritev),
//                             sync (fsync, fdatasync), truncate (ftruncate),
//                             rename (rename, renameat, renameat2); all four
//                             when unset
//   KELVANIS_FAULT_ERRNO=E    what the failed call sets errno to: EIO
//                             (default), ENOSPC, EDQUOT, EROFS, EFBIG or a
//                             number
//   KELVANIS_FAULT_STICKY=1   every counted call from the N-th on fails, not
//                             the N-th alone (a disk that stays full)
//   KELVANIS_FAULT_KILL=1     the process is killed (SIGKILL) at the N-th
//                             call, before the call is made
//   KELVANIS_FAULT_PATH=TEXT  only calls on files whose path holds TEXT are
//                             counted (for a rename, the new name)
//   KELVANIS_FAULT_PROGRAM=NAME  only a process whose executable is named NAME
//                             counts; others started with the same
//                             environment (a browser's helpers) are left
//                             alone
//   KELVANIS_FAULT_REPORT=FILE  lines appended to FILE: "fault KIND N PATH"
//                             when a call is made to fail (or "kill KIND N
//                             PATH"), and "count N" when the process exits
//                             normally
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum Kind { kWrite = 1, kSync = 2, kTruncate = 4, kRename = 8 };

static int kinds = kWrite | kSync | kTruncate | kRename;
static long fail_at = 0;
static int fail_errno = EIO;
static int sticky = 0;
static int kill_at = 0;
static const char* path_filter = NULL;
static const char* report_path = NULL;
static int active = 0;
static atomic_long counted = 0;

static const char* KindName(int kind) {
  switch (kind) {
    case kWrite:
      return "write";
    case kSync:
      return "sync";
    case kTruncate:
      return "truncate";
    default:
      return "rename";
  }
}

// A line appended to the report, written with the system call itself so
// that it is never counted.
static void Report(const char* format, ...) {
  if (report_path == NULL) return;
  char line[4200];
  va_list args;
  va_start(args, format);
  const int length = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  const int fd = open(report_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (length > 0) {
    syscall(SYS_write, fd, line, (size_t)(length < (int)sizeof line ? length : (int)sizeof line));
  }
  close(fd);
}

static int ErrnoNamed(const char* name) {
  if (strcmp(name, "EIO") == 0) return EIO;
  if (strcmp(name, "ENOSPC") == 0) return ENOSPC;
  if (strcmp(name, "EDQUOT") == 0) return EDQUOT;
  if (strcmp(name, "EROFS") == 0) return EROFS;
  if (strcmp(name, "EFBIG") == 0) return EFBIG;
  const int number = atoi(name);
  return number > 0 ? number : EIO;
}

__attribute__((constructor)) static void Start(void) {
  const char* program = getenv("KELVANIS_FAULT_PROGRAM");
  if (program != NULL && *program != '\0') {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = '\0';
    const char* name = strrchr(exe, '/');
    if (strcmp(name != NULL ? name + 1 : exe, program) != 0) return;
  }
  const char* value = getenv("KELVANIS_FAULT_AT");
  fail_at = value != NULL ? atol(value) : 0;
  value = getenv("KELVANIS_FAULT_OPS");
  if (value != NULL && *value != '\0') {
    kinds = 0;
    if (strstr(value, "write") != NULL) kinds |= kWrite;
    if (strstr(value, "sync") != NULL) kinds |= kSync;
    if (strstr(value, "truncate") != NULL) kinds |= kTruncate;
    if (strstr(value, "rename") != NULL) kinds |= kRename;
  }
  value = getenv("KELVANIS_FAULT_ERRNO");
  if (value != NULL && *value != '\0') fail_errno = ErrnoNamed(value);
  value = getenv("KELVANIS_FAULT_STICKY");
  sticky = value != NULL && strcmp(value, "1") == 0;
  value = getenv("KELVANIS_FAULT_KILL");
  kill_at = value != NULL && strcmp(value, "1") == 0;
  path_filter = getenv("KELVANIS_FAULT_PATH");
  if (path_filter != NULL && *path_filter == '\0') path_filter = NULL;
  report_path = getenv("KELVANIS_FAULT_REPORT");
  if (report_path != NULL && *report_path == '\0') report_path = NULL;
  active = 1;
}

__attribute__((destructor)) static void End(void) {
  if (active) Report("count %ld\n", atomic_load(&counted));
}

// The path of open file `fd` into `path`; "" when unknown.
static void PathOf(int fd, char* path, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, size - 1);
  path[n > 0 ? n : 0] = '\0';
}

// True when this call is to fail (errno set); kills the process when asked.
static int Strike(int kind, int fd, const char* named) {
  if (!active || (kinds & kind) == 0) return 0;
  char path[4096] = "";
  if (fd >= 0) {
    struct stat info;
    // Regular files, and folders for a sync (of a rename, say).
    if (fd <= 2 || fstat(fd, &info) != 0 ||
        !(S_ISREG(info.st_mode) || (kind == kSync && S_ISDIR(info.st_mode)))) {
      return 0;
    }
    PathOf(fd, path, sizeof path);
  } else if (named != NULL) {
    snprintf(path, sizeof path, "%s", named);
  }
  if (path_filter != NULL && strstr(path, path_filter) == NULL) return 0;
  const long number = atomic_fetch_add(&counted, 1) + 1;
  if (fail_at <= 0 || number < fail_at || (number > fail_at && !sticky)) return 0;
  if (kill_at) {
    Report("kill %s %ld %s\n", KindName(kind), number, path);
    raise(SIGKILL);
  }
  Report("fault %s %ld %s\n", KindName(kind), number, path);
  errno = fail_errno;
  return 1;
}

// The C library's own function `name`.
static void* Next(const char* name) { return dlsym(RTLD_NEXT, name); }

ssize_t write(int fd, const void* data, size_t size) {
  static ssize_t (*next)(int, const void*, size_t);
  if (next == NULL) next = Next("write");
  if (Strike(kWrite, fd, NULL)) return -1;
  return next(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static ssize_t (*next)(int, const void*, size_t, off_t);
  if (next == NULL) next = Next("pwrite");
  if (Strike(kWrite, fd, NULL)) return -1;
  return next(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  static ssize_t (*next)(int, const void*, size_t, off64_t);
  if (next == NULL) next = Next("pwrite64");
  if (Strike(kWrite, fd, NULL)) return -1;
  return next(fd, data, size, offset);
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
  static ssize_t (*next)(int, const struct iovec*, int);
  if (next == NULL) next = Next("writev");
  if (Strike(kWrite, fd, NULL)) return -1;
  return next(fd, pieces, count);
}

ssize_t pwritev(int fd, const struct iovec* pieces, int count, off_t offset) {
  static ssize_t (*next)(int, const struct iovec*, int, off_t);
  if (next == NULL) next = Next("pwritev");
  if (Strike(kWrite, fd, NULL)) return -1;
  return next(fd, pieces, count, offset);
}

int fsync(int fd) {
  static int (*next)(int);
  if (next == NULL) next = Next("fsync");
  if (Strike(kSync, fd, NULL)) return -1;
  return next(fd);
}

int fdatasync(int fd) {
  static int (*next)(int);
  if (next == NULL) next = Next("fdatasync");
  if (Strike(kSync, fd, NULL)) return -1;
  return next(fd);
}

int ftruncate(int fd, off_t size) {
  static int (*next)(int, off_t);
  if (next == NULL) next = Next("ftruncate");
  if (Strike(kTruncate, fd, NULL)) return -1;
  return next(fd, size);
}

int ftruncate64(int fd, off64_t size) {
  static int (*next)(int, off64_t);
  if (next == NULL) next = Next("ftruncate64");
  if (Strike(kTruncate, fd, NULL)) return -1;
  return next(fd, size);
}

int rename(const char* from, const char* to) {
  static int (*next)(const char*, const char*);
  if (next == NULL) next = Next("rename");
  if (Strike(kRename, -1, to)) return -1;
  return next(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static int (*next)(int, const char*, int, const char*);
  if (next == NULL) next = Next("renameat");
  if (Strike(kRename, -1, to)) return -1;
  return next(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  static int (*next)(int, const char*, int, const char*, unsigned);
  if (next == NULL) next = Next("renameat2");
  if (Strike(kRename, -1, to)) return -1;
  return next(from_dir, from, to_dir, to, flags);
}
