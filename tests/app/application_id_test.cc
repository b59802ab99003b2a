// The id under which a running program holds its data folder.
#include "app/application_id.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>

namespace kelvanis {
namespace {

// GApplication's rule: two or more elements of [A-Za-z0-9_-] separated by
// dots, none starting with a digit, 255 bytes at most.
bool IsValidApplicationId(const std::string& id) {
  static const std::regex kId("[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*)+");
  return id.size() <= 255 && std::regex_match(id, kId);
}

// The default user folder keeps the desktop's id; every other folder, a
// user folder under another XDG_DATA_HOME too, is an instance of its own.
TEST(InstanceIdTest, DefaultUserFolderIsTheDesktopsIdAndEachOtherFolderItsOwn) {
  const std::string default_folder = "/home/a/.local/share/kelvanis/";
  auto id = [&](const DataFolder& folder) { return InstanceId(folder, default_folder); };
  const DataFolder user{default_folder, false, "/usr/share/kelvanis/"};
  const DataFolder other_user{"/tmp/xdg/kelvanis/", false, "/usr/share/kelvanis/"};
  const DataFolder third_user{"/srv/data/kelvanis/", false, "/usr/share/kelvanis/"};
  const DataFolder here{"/opt/kelvanis/", true, ""};
  const DataFolder there{"/media/usb/kelvanis/", true, ""};
  EXPECT_EQ(kApplicationId, id(user));
  EXPECT_EQ(id(here), id(DataFolder{"/opt/kelvanis/", true, ""}));
  EXPECT_EQ(id(other_user), id(DataFolder{"/tmp/xdg/kelvanis/", false, "/usr/share/kelvanis/"}));
  const std::set<std::string> ids = {id(user), id(other_user), id(third_user), id(here), id(there)};
  EXPECT_EQ(5u, ids.size());
  for (const DataFolder& folder : {user, other_user, here, there, DataFolder{"/", true, ""}}) {
    EXPECT_TRUE(IsValidApplicationId(id(folder))) << id(folder);
  }
}

TEST(InstanceIdTest, DefaultUserFolderIsUnderHome) {
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ("/home/someone/.local/share/kelvanis/", DefaultUserDataFolder());
  setenv("HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace kelvanis
