// The data folder: where the program keeps kelvanis.ini, kelvanis.db and
// page/ (the window's FAppDir, and kelvanis-db's folder when --dir is not
// given).
//
// A program folder, that is the executable's own folder when it holds
// kelvanis.ini, is the data folder as it stands (the ready-to-run folder the
// build assembles, and any copy of it). An installed program keeps its data
// in the user's folder, $XDG_DATA_HOME/kelvanis/ (~/.local/share/kelvanis/
// when XDG_DATA_HOME is unset or not an absolute path), and finds its
// installed files in ../share/kelvanis/ relative to the executable's folder:
// kelvanis.ini, the defaults, and page/, the page assets.
//
// Nothing here writes into the installed files or the program's folder.
#pragma once

#include <stdexcept>
#include <string>

namespace kelvanis {

struct DataFolder {
  std::string dir;        // the data folder, ending in "/"
  bool portable = false;  // the executable's own folder
  std::string installed;  // the installed files, ending in "/"; "" when portable
};

// The full path of the running program (/proc/self/exe); "" when unknown.
std::string ProgramPath();

// The data folder of the program at `exe_path`, from the file system and the
// environment (XDG_DATA_HOME, HOME, else the home folder of the user's
// account). Looks, makes nothing.
DataFolder LocateDataFolder(const std::string& exe_path);

// The user's data folder in its default place, ~/.local/share/kelvanis/
// (the home folder as LocateDataFolder finds it), whatever XDG_DATA_HOME
// says. Throws DataFolderError when there is no home folder.
std::string DefaultUserDataFolder();

// A data folder that cannot be made, filled or written. what() is one plain
// Japanese sentence naming the path, for the window; reason() says the same
// in English, for the command line.
class DataFolderError : public std::runtime_error {
 public:
  DataFolderError(std::string path, const std::string& japanese, std::string reason);
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// The cache file of the search index's readings for the data folder `dir`
// (ending in "/"). For the user's data folder it is
// $XDG_CACHE_HOME/kelvanis/readings (~/.cache/kelvanis/ when XDG_CACHE_HOME
// is unset or not an absolute path), and its folder is made (mode 0700)
// when missing; for any other folder, a program folder or a folder given to
// kelvanis-db, it is kelvanis.readings beside the database. "" (no cache)
// when the cache folder cannot be made. Never throws.
std::string ReadingCachePath(const std::string& dir);

// Readies `folder` for the program. The user's folder is made when missing
// (mode 0700), and whatever it lacks is made from the installed files:
// kelvanis.ini is copied, an empty kelvanis.db is created, page/ is made.
// The page assets are copied again whenever the installed ones differ; the
// settings, the database and the written pages are never overwritten. Then,
// for either kind of folder, the folder and its page/ must be writable.
// Throws DataFolderError at the first failure.
void PrepareDataFolder(const DataFolder& folder);

}  // namespace kelvanis
