// An installed program in a temporary folder, as the package lays it out
// under /usr: ROOT/usr/bin/ for the executables and ROOT/usr/share/kelvanis/
// with kelvanis.ini and page/'s two assets. XDG_DATA_HOME points at
// ROOT/data/ and HOME at ROOT/home/ while the object lives.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kelvanis::testing {

// Sets an environment variable (or unsets it for nullopt) and puts the old
// value back when destroyed.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class InstalledTree {
 public:
  static constexpr char kSettings[] = "[common]\nhome_url=kelvanis://site/\n";
  static constexpr char kStyle[] = "body { color: black; }\n";
  static constexpr char kScript[] = "function load_list() {}\n";

  // `root` ends in "/".
  explicit InstalledTree(const std::string& root)
      : root_(root), data_home_("XDG_DATA_HOME", root + "data"), home_("HOME", root + "home") {
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(share() + "page");
    Write(share() + "kelvanis.ini", kSettings);
    Write(share() + "page/sviewl.css", kStyle);
    Write(share() + "page/streetviewl.js", kScript);
  }

  std::string bin() const { return root_ + "usr/bin/"; }
  std::string share() const { return root_ + "usr/share/kelvanis/"; }
  // The data folder the program there uses.
  std::string data() const { return root_ + "data/kelvanis/"; }

  static void Write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }

  ScopedEnv& data_home() { return data_home_; }

 private:
  std::string root_;
  ScopedEnv data_home_;
  ScopedEnv home_;
};

}  // namespace kelvanis::testing
