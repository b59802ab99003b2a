// The one writer of whole files: what it does with the file it replaces
// (permissions, links), how each failure leaves the old file and no
// temporary file behind, and what a signal or a killed writer leaves.
#include "store/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/written_files.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using testing::Mode;
using testing::ReadFile;
using testing::TempFiles;
using testing::TempFolder;
using testing::WriteFile;

// Each way a write can fail: the caller hears it, with the file's name and
// the cause; the old file (if any) stays as it was; no temporary file stays.
TEST(AtomicFileTest, EveryFailureLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* name;
    std::string target;                              // below the folder
    std::function<void(const std::string&)> before;  // makes the folder so
    std::function<void(const std::string&)> while_written;
    size_t size;  // bytes appended
    Status::Code code;
    const char* words;
  };
  auto old_file = [](const std::string& dir) { WriteFile(dir + "out", "old"); };
  std::optional<rlimit> saved_limit;
  const std::vector<Case> cases = {
      {"a missing folder", "none/out", nullptr, nullptr, 10, Status::Code::kFailed,
       "No such file or directory"},
      {"a folder in the file's place", "out",
       [](const std::string& d) { fs::create_directory(d + "out"); }, nullptr, 10,
       Status::Code::kFailed, "Is a directory"},
      {"a pipe in the file's place", "out",
       [](const std::string& d) { ::mkfifo((d + "out").c_str(), 0600); }, nullptr, 10,
       Status::Code::kFailed, "not a regular file"},
      {"a link that leads nowhere", "out",
       [](const std::string& d) { fs::create_symlink(d + "gone", d + "out"); }, nullptr, 10,
       Status::Code::kFailed, "symbolic link that leads to no file"},
      {"a file too large for the limit", "out",
       [&](const std::string& d) {
         old_file(d);
         rlimit limit{};
         ::getrlimit(RLIMIT_FSIZE, &limit);
         saved_limit = limit;
         limit.rlim_cur = 1 << 20;
         ::setrlimit(RLIMIT_FSIZE, &limit);
       },
       nullptr, 3 << 20, Status::Code::kNotWritable, "File too large"},
      {"a folder put in the file's place while it is written", "out", old_file,
       [](const std::string& d) {
         fs::remove(d + "out");
         fs::create_directory(d + "out");
         WriteFile(d + "out/x", "x");
       },
       10, Status::Code::kFailed, ""},
  };
  ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string dir = folder.path();
    if (c.before) c.before(dir);
    const std::string before = fs::is_regular_file(dir + "out") ? ReadFile(dir + "out") : "";
    Status result;
    {
      AtomicFile file(dir + c.target, {});
      file.Append(std::string(c.size, 'x'));
      if (c.while_written) c.while_written(dir);
      result = file.Commit();
    }
    if (saved_limit) ::setrlimit(RLIMIT_FSIZE, &*saved_limit);
    saved_limit.reset();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code(), c.code) << result.message();
    EXPECT_TRUE(result.message().starts_with(dir + c.target + ": ")) << result.message();
    EXPECT_NE(result.message().find(c.words), std::string::npos) << result.message();
    if (!before.empty() && fs::is_regular_file(dir + "out")) {
      EXPECT_EQ(ReadFile(dir + "out"), before);
    }
    EXPECT_TRUE(TempFiles(dir).empty());
  }
  ::signal(SIGXFSZ, SIG_DFL);
}

// A replaced file keeps its permission bits but none that the limit lacks;
// a new file gets the bits asked for. Neither depends on the umask.
TEST(AtomicFileTest, PermissionsComeFromTheReplacedFileWithinTheLimit) {
  struct Case {
    mode_t existing;  // 0: no file
    mode_t new_mode;
    mode_t limit;
    mode_t expected;
  };
  const Case cases[] = {
      {0600, 0644, 0777, 0600}, {0640, 0600, 0777, 0640}, {0, 0640, 0777, 0640},
      {0644, 0600, 0600, 0600}, {0, 0644, 0600, 0600},    {0444, 0600, 0777, 0444},
  };
  const mode_t mask = ::umask(077);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.existing) + " " + std::to_string(c.new_mode) + " " +
                 std::to_string(c.limit));
    TempFolder folder;
    const std::string path = folder.path() + "out";
    if (c.existing != 0) {
      WriteFile(path, "old");
      ::chmod(path.c_str(), c.existing);
    }
    AtomicFile file(path, {.new_mode = c.new_mode, .mode_limit = c.limit});
    file.Append("new");
    ASSERT_TRUE(file.Commit().ok());
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(Mode(path), c.expected);
  }
  ::umask(mask);
}

// A link as target: the file it leads to is replaced, in its own folder,
// with its own permissions, and the link stays a link.
TEST(AtomicFileTest, ALinkIsFollowedToTheFileItLeadsTo) {
  TempFolder folder;
  const std::string dir = folder.path();
  fs::create_directory(dir + "real");
  WriteFile(dir + "real/data", "old");
  ::chmod((dir + "real/data").c_str(), 0600);
  fs::create_symlink("real/data", dir + "link");
  AtomicFile file(dir + "link", {.new_mode = 0644});
  file.Append("new");
  ASSERT_TRUE(file.Commit().ok());
  EXPECT_TRUE(fs::is_symlink(dir + "link"));
  EXPECT_EQ(ReadFile(dir + "real/data"), "new");
  EXPECT_EQ(Mode(dir + "real/data"), 0600u);
  EXPECT_TRUE(TempFiles(dir).empty());
  EXPECT_TRUE(TempFiles(dir + "real").empty());
}

TEST(AtomicFileTest, NoCommitNoChangeAndIfAbsentKeepsWhatIsThere) {
  TempFolder folder;
  const std::string path = folder.path() + "out";
  WriteFile(path, "old");
  {
    AtomicFile file(path, {});
    file.Append("new");
    EXPECT_EQ(TempFiles(folder.path()).size(), 1u);
  }
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_TRUE(TempFiles(folder.path()).empty());

  AtomicFile again(path, {});
  again.Append("new");
  EXPECT_TRUE(again.Commit(Placing::kIfAbsent).ok());
  EXPECT_EQ(ReadFile(path), "old");
  AtomicFile fresh(folder.path() + "fresh", {.sync = true});
  fresh.Append("new");
  EXPECT_TRUE(fresh.Commit(Placing::kIfAbsent).ok());
  EXPECT_EQ(ReadFile(folder.path() + "fresh"), "new");
  EXPECT_TRUE(TempFiles(folder.path()).empty());
}

// SIGINT or SIGTERM while a file is written ends the process as the signal
// would, and takes the temporary file with it.
TEST(AtomicFileTest, ASignalRemovesTheTemporaryFile) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    TempFolder folder;
    const std::string path = folder.path() + "out";
    WriteFile(path, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AtomicFile file(path, {});
      file.Append(std::string(3 << 20, 'x'));
      if (TempFiles(folder.path()).size() != 1) ::_exit(3);
      ::kill(::getpid(), signal_number);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_TRUE(TempFiles(folder.path()).empty());
  }
}

}  // namespace
}  // namespace kelvanis
