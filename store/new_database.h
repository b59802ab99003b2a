// Making a new, empty entry database: the file with the table mcnt and no
// rows, as the program folder ships it.
#pragma once

#include <string>

#include "store/status.h"

namespace kelvanis {

// Creates the database file `path`, which must not exist yet, holding the
// empty table mcnt. An existing file, whatever it holds, is never opened for
// writing: that fails (kFailed) with "already exists; left untouched". The
// file that cannot be made fails as Status::FromErrno says, SQLite's refusal
// with kFailed; the message is the cause alone, for the caller to name the
// file. On any failure nothing is left at `path`.
Status CreateDatabase(const std::string& path);

}  // namespace kelvanis
