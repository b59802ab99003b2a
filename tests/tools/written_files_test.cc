// The files kelvanis-db writes beside the user's own: an export or a page
// is no more readable than the user made it (or the database is), a link
// given as the file is followed, and an interrupted export leaves nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "store/atomic_file.h"
#include "tests/support/written_files.h"
#include "tests/tools/tool_test.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using testing::Mode;
using testing::TempFiles;

TEST_F(ToolTest, ExportKeepsTheFilesPermissionsAndFollowsALink) {
  Init();
  ASSERT_EQ(0, Run({"add", "--title", "秘密"}).status);
  const mode_t mask = ::umask(022);
  ::chmod(folder_.db().c_str(), 0600);
  const std::string dir = io_.path();

  // A new file is as private as the database; an existing one keeps its
  // bits, wider or narrower than the database's.
  ASSERT_EQ(0, Run({"export", "-o", dir + "new.jsonl"}).status);
  EXPECT_EQ(Mode(dir + "new.jsonl"), 0600u);
  ::chmod(folder_.db().c_str(), 0644);
  WriteFile(dir + "private.jsonl", "old");
  ::chmod((dir + "private.jsonl").c_str(), 0600);
  ASSERT_EQ(0, Run({"export", "-o", dir + "private.jsonl"}).status);
  EXPECT_EQ(Mode(dir + "private.jsonl"), 0600u);
  EXPECT_NE(ReadFile(dir + "private.jsonl").find("秘密"), std::string::npos);

  // A link: the file it leads to gets the export, the link stays.
  fs::create_directory(dir + "real");
  WriteFile(dir + "real/backup.jsonl", "old");
  ::chmod((dir + "real/backup.jsonl").c_str(), 0640);
  fs::create_symlink("real/backup.jsonl", dir + "link.jsonl");
  const Result linked = Run({"export", "-o", dir + "link.jsonl"});
  EXPECT_EQ(0, linked.status) << linked.err;
  EXPECT_TRUE(fs::is_symlink(dir + "link.jsonl"));
  EXPECT_NE(ReadFile(dir + "real/backup.jsonl").find("秘密"), std::string::npos);
  EXPECT_EQ(Mode(dir + "real/backup.jsonl"), 0640u);

  // What cannot be replaced is refused, and named.
  fs::create_directory(dir + "folder.jsonl");
  ExpectError(Run({"export", "-o", dir + "folder.jsonl"}),
              "cannot write the export " + dir + "folder.jsonl: Is a directory");
  fs::create_symlink("nowhere/x.jsonl", dir + "dangling.jsonl");
  ExpectError(Run({"export", "-o", dir + "dangling.jsonl"}), "leads to no file");
  EXPECT_TRUE(TempFiles(dir).empty());
  EXPECT_TRUE(TempFiles(dir + "real").empty());
  ::umask(mask);
}

// The start page lists the collection: it is no more readable than the
// database, also where an older page was.
TEST_F(ToolTest, TheStartPageIsNoMoreReadableThanTheDatabase) {
  Init();
  const mode_t mask = ::umask(022);
  const std::string page = folder_.path() + "page/home.html";
  for (const mode_t database : {0600, 0640, 0644}) {
    SCOPED_TRACE(database);
    ::chmod(folder_.db().c_str(), database);
    fs::remove(page);
    ASSERT_EQ(0, Run({"render"}).status);
    EXPECT_EQ(Mode(page), database);
    ::chmod(page.c_str(), 0666);
    ASSERT_EQ(0, Run({"render"}).status);
    EXPECT_EQ(Mode(page), database);
  }
  ::umask(mask);
}

// SIGTERM or SIGINT during an export to a file: the old file stays, and no
// part of the export is left beside it.
TEST_F(ToolTest, AnInterruptedExportLeavesNothingBehind) {
  Init();
  folder_.Exec(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
      "insert into mcnt select i, hex(randomblob(200)), hex(randomblob(200)), '6b', "
      "'2020/01/01 00:00:00', '' from n");
  const std::string out = io_.path() + "out/backup.jsonl";
  fs::create_directory(io_.path() + "out");
  // Anything in the folder but the export itself.
  auto others = [&] {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(io_.path() + "out")) {
      if (item.path() != out) names.push_back(item.path().filename().string());
    }
    return names;
  };
  int interrupted = 0;
  for (int signal_number : {SIGTERM, SIGINT, SIGTERM, SIGINT}) {
    WriteFile(out, "old");
    Started exporting = Start({"export", "-o", out}, true);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (others().empty() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(exporting.pid, signal_number);
    const Result result = Finish(exporting);
    if (result.status == -1) ++interrupted;
    EXPECT_EQ(others(), std::vector<std::string>());
    if (result.status != 0) {
      EXPECT_EQ(ReadFile(out), "old");
    }
  }
  EXPECT_GT(interrupted, 0) << "no export was interrupted while writing";
}

}  // namespace
}  // namespace kelvanis
