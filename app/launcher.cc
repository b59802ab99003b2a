/*
 * Searches a colon-separated folder list for a bare program name the way a shell searches PATH,
 * returning the first candidate that is an executable regular file; FindProgramOnPath supplies the
 * environment's PATH.
 */
#include "app/launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace kelvanis {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> FindProgram(const std::string& name, const std::string& search_path) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  size_t start = 0;
  while (true) {
    size_t end = search_path.find(':', start);
    const std::string entry =
        search_path.substr(start, end == std::string::npos ? end : end - start);
    const std::string folder = entry.empty() ? std::string(".") : entry;
    // For "/bin::/usr/bin/" and "sh" the candidates are "/bin/sh", then "./sh" for the empty
    // entry, then "/usr/bin/sh" with no doubled slash.
    const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
    if (IsExecutableFile(candidate)) return candidate;
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

std::optional<std::string> FindProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  return FindProgram(name, path ? path : "/usr/local/bin:/usr/bin:/bin");
}

}  // namespace kelvanis
