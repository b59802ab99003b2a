#include "pages/page_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/store/test_folder.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;
using testing::WriteFile;

// The temporary files of killed writers go with the next write of the same
// page; those of a live writer, of other pages and anything else stay, the
// user's own files beside the page above all, whatever their names.
TEST(PageFileTest, RemovesStaleTemporaryFilesOfItsOwnPageOnly) {
  TestFolder folder;
  const std::string page = folder.path() + "home.html";
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto old_file = [&](const std::string& name) {
    WriteFile(folder.path() + name, "partial");
    fs::last_write_time(folder.path() + name, an_hour_ago);
  };
  const std::string temp = std::string(".home.html") + kTempMark;
  old_file(temp + "Kill01");  // a killed writer's
  old_file(temp + "Kill02");
  old_file(temp + "Live01");                              // held by a live writer, below
  WriteFile(folder.path() + temp + "Just01", "partial");  // a writer between its steps
  const std::set<std::string> others = {
      // the user's
      "home.html.backup", "home.html.notes1", "home.html.Kill01", "home.html.bak",
      // like a temporary file, but not one of this page's
      std::string(".jump.html") + kTempMark + "Kill03", temp + "Kill0", temp + "Kil-03",
      "x" + temp + "Kill03", temp + "Kill033", temp.substr(1) + "Kill04"};
  for (const std::string& other : others) old_file(other);
  fs::create_directory(folder.path() + temp + "Dir001");
  fs::create_directory(folder.path() + "home.html.olddir");
  fs::last_write_time(folder.path() + temp + "Dir001", an_hour_ago);
  const int live = ::open((folder.path() + temp + "Live01").c_str(), O_RDONLY);
  ASSERT_EQ(0, ::flock(live, LOCK_EX));

  WriteLines(page, {"page"});
  ::close(live);

  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(folder.path())) {
    names.insert(item.path().filename().string());
  }
  std::set<std::string> expected = others;
  expected.insert(
      {"home.html", temp + "Live01", temp + "Just01", temp + "Dir001", "home.html.olddir"});
  EXPECT_EQ(expected, names);
}

// While a page is written, its temporary file is the hidden, marked one.
TEST(PageFileTest, TemporaryFileIsHiddenAndMarked) {
  TestFolder folder;
  PageFile file(folder.path() + "home.html");
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder.path())) {
    names.push_back(item.path().filename().string());
  }
  ASSERT_EQ(1u, names.size());
  EXPECT_TRUE(names[0].starts_with(std::string(".home.html") + kTempMark)) << names[0];
  file.Commit();
  EXPECT_TRUE(fs::exists(folder.path() + "home.html"));
}

}  // namespace
}  // namespace kelvanis
