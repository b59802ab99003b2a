// The program's name on the desktop. KELVANIS_APP_ID (set by the build) is
// the GApplication id of a program on the user's data folder, and the name
// of the desktop entry, the icon and the AppStream component that the
// package installs.
#pragma once

#include <string>

#include "datadir/data_folder.h"

namespace kelvanis {

inline constexpr char kApplicationId[] = KELVANIS_APP_ID;

// The id under which a running program holds `folder`, so that a second
// start on the same folder reaches the first: kApplicationId for the user's
// data folder in its default place, `default_user_folder`
// (DefaultUserDataFolder()), where the desktop entry names the program; for
// any other folder, a program folder or the user's folder under another
// XDG_DATA_HOME, kApplicationId + ".Folder" + 16 hexadecimal digits of a
// hash of its path, so that programs on other folders run side by side.
std::string InstanceId(const DataFolder& folder, const std::string& default_user_folder);

}  // namespace kelvanis
