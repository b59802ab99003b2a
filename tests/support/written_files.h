// What the one writer of whole files leaves in a folder, as tests look at
// it: a file's permission bits, and the temporary files it had not finished.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/atomic_file.h"

namespace kelvanis::testing {

// The permission bits of the file at `path` (a link followed); 0 when there
// is none.
inline mode_t Mode(const std::string& path) {
  struct stat file {};
  return ::stat(path.c_str(), &file) == 0 ? file.st_mode & 0777 : 0;
}

// The names in `folder` that the writer made for its temporary files.
inline std::vector<std::string> TempFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    if (name.find(kTempMark) != std::string::npos) names.push_back(name);
  }
  return names;
}

}  // namespace kelvanis::testing
