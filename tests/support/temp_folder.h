// A fresh folder in the system's temporary folder ($TMPDIR, else /tmp) for
// one test, removed with everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kelvanis::testing {

class TempFolder {
 public:
  // The folder's name is `prefix` followed by "-" and six random characters.
  explicit TempFolder(const std::string& prefix = "kelvanis-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Ends in "/".
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kelvanis::testing
