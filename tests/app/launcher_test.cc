// Finding programs on a search path.
#include "app/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/program_folder.h"

namespace kelvanis {
namespace {

using testing::ProgramFolder;
using testing::WriteFile;

// The ASSERT inside this void helper ends only the helper; the streamed path tells which file
// could not be given its mode.
void WriteProgram(const std::string& path, const std::string& text, mode_t mode = 0755) {
  WriteFile(path, text);
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

TEST(FindProgramTest, TakesTheFirstExecutableFileOnThePath) {
  ProgramFolder folder;
  const std::string a = folder.root() + "a", b = folder.root() + "b/", c = folder.root() + "c";
  std::filesystem::create_directories(a + "/tool");  // a folder, not a program
  std::filesystem::create_directories(b);
  std::filesystem::create_directories(c);
  WriteProgram(b + "tool", "#!/bin/sh\n", 0644);  // not executable
  WriteProgram(c + "/tool", "#!/bin/sh\n");
  WriteProgram(b + "other", "#!/bin/sh\n");
  WriteProgram(c + "/other", "#!/bin/sh\n");

  // a/tool is a folder and b/tool is not executable, so the search goes on to c. Since c has no
  // trailing slash, the result is c + "/tool".
  EXPECT_EQ(FindProgram("tool", a + ":" + b + ":" + c), c + "/tool");
  // The empty element between a and b finds nothing. Because b already ends in a slash, b/other
  // comes back as b + "other", with no doubled slash.
  EXPECT_EQ(FindProgram("other", a + "::" + b + ":" + c), b + "other");
  EXPECT_EQ(FindProgram("missing", a + ":" + b + ":" + c), std::nullopt);
  EXPECT_EQ(FindProgram("tool", a + ":" + b), std::nullopt);
  // A name with a slash gives nothing, even though root/c/tool exists and is executable.
  EXPECT_EQ(FindProgram("c/tool", folder.root()), std::nullopt);  // names only
  EXPECT_EQ(FindProgram("", c), std::nullopt);
}

}  // namespace
}  // namespace kelvanis
