// Finding outside programs on the PATH.
#pragma once

#include <optional>
#include <string>

namespace kelvanis {

// The full path of the first executable regular file `name` in the folders
// of `search_path` (a PATH value: folders separated by ":", an empty entry
// meaning the current folder); none when no folder holds one.
std::optional<std::string> FindProgram(const std::string& name, const std::string& search_path);

// FindProgram on the PATH of the environment ("/usr/local/bin:/usr/bin:/bin"
// when PATH is unset).
std::optional<std::string> FindProgramOnPath(const std::string& name);

}  // namespace kelvanis
