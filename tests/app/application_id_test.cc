// The id under which a running program holds its data folder.
#include "app/application_id.h"

#include <gtest/gtest.h>

#include <regex>

namespace kelvanis {
namespace {

// GApplication's rule: two or more elements of [A-Za-z0-9_-] separated by
// dots, none starting with a digit, 255 bytes at most.
bool IsValidApplicationId(const std::string& id) {
  static const std::regex kId("[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*)+");
  return id.size() <= 255 && std::regex_match(id, kId);
}

TEST(InstanceIdTest, UsersFolderIsTheDesktopsIdAndEachProgramFolderItsOwn) {
  const DataFolder user{"/home/a/.local/share/kelvanis/", false, "/usr/share/kelvanis/"};
  const DataFolder here{"/opt/kelvanis/", true, ""};
  const DataFolder there{"/media/usb/kelvanis/", true, ""};
  EXPECT_EQ(kApplicationId, InstanceId(user));
  EXPECT_EQ(InstanceId(here), InstanceId(DataFolder{"/opt/kelvanis/", true, ""}));
  EXPECT_NE(InstanceId(here), InstanceId(there));
  EXPECT_NE(InstanceId(here), InstanceId(user));
  for (const DataFolder& folder : {user, here, there, DataFolder{"/", true, ""}}) {
    EXPECT_TRUE(IsValidApplicationId(InstanceId(folder))) << InstanceId(folder);
  }
}

}  // namespace
}  // namespace kelvanis
