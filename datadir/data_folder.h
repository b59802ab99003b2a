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

#include <string>

#include "store/status.h"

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
// account). Looks, makes nothing. The user's folder without a home folder
// to put it in has an empty `dir`, which PrepareDataFolder refuses.
DataFolder LocateDataFolder(const std::string& exe_path);

// The user's data folder in its default place, ~/.local/share/kelvanis/
// (the home folder as LocateDataFolder finds it), whatever XDG_DATA_HOME
// says; "" when there is no home folder.
std::string DefaultUserDataFolder();

// What readying a data folder failed at.
enum class DataFolderStep {
  kNone,
  kHome,            // there is no home folder for the user's data folder
  kMakeFolder,      // a folder could not be made
  kInstalledFiles,  // the installed files (kelvanis.ini and page/) are missing
  kCreateDatabase,  // the empty database could not be made
  kWrite,           // a file could not be written, or a folder is not writable
};

// How readying a data folder ended: ok, or the first failure. The Status's
// message is `path`, ": " and the cause in English, for the command line
// ("/d/page/: cannot write in the data folder: Permission denied"); `step`,
// `path` and the bare `cause` let the window say the same in its own words
// (router/status_text.h).
struct [[nodiscard]] DataFolderStatus {
  Status status;
  DataFolderStep step = DataFolderStep::kNone;
  std::string path;
  std::string cause;  // the system's or SQLite's words; "" where there are none
  bool ok() const { return status.ok(); }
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
// Stops at the first failure.
DataFolderStatus PrepareDataFolder(const DataFolder& folder);

}  // namespace kelvanis
