#include "pages/page_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "tests/store/test_folder.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;
using testing::WriteFile;

// The temporary files of killed writers go with the next write of the same
// page; those of a live writer, of other pages and anything else stay.
TEST(PageFileTest, RemovesStaleTemporaryFilesOfItsOwnPageOnly) {
  TestFolder folder;
  const std::string page = folder.path() + "home.html";
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto old_file = [&](const std::string& name) {
    WriteFile(folder.path() + name, "partial");
    fs::last_write_time(folder.path() + name, an_hour_ago);
  };
  old_file("home.html.Kill01");  // a killed writer's
  old_file("home.html.Kill02");
  old_file("home.html.Live01");                              // held by a live writer, below
  WriteFile(folder.path() + "home.html.Just01", "partial");  // a writer between its steps
  for (const char* other : {"jump.html.Kill03", "home.html.bak", "home.html.Kill0",
                            "home.html.Kil-03", "xhome.html.Kill03", "home.html.Kill033"}) {
    old_file(other);
  }
  fs::create_directory(folder.path() + "home.html.Dir001");
  fs::last_write_time(folder.path() + "home.html.Dir001", an_hour_ago);
  const int live = ::open((folder.path() + "home.html.Live01").c_str(), O_RDONLY);
  ASSERT_EQ(0, ::flock(live, LOCK_EX));

  WriteLines(page, {"page"});
  ::close(live);

  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(folder.path())) {
    names.insert(item.path().filename().string());
  }
  EXPECT_EQ((std::set<std::string>{"home.html", "home.html.Live01", "home.html.Just01",
                                   "jump.html.Kill03", "home.html.bak", "home.html.Kill0",
                                   "home.html.Kil-03", "xhome.html.Kill03", "home.html.Kill033",
                                   "home.html.Dir001"}),
            names);
}

}  // namespace
}  // namespace kelvanis
