// Making a new, empty entry database: the file with the table mcnt and no
// rows, as the program folder ships it.
#pragma once

#include <string>

namespace kelvanis {

// Creates the database file `path`, which must not exist yet, holding the
// empty table mcnt. An existing file, whatever it holds, is never opened for
// writing: that fails with "already exists; left untouched". On any failure
// nothing is left at `path`, `*error` gets the cause and the result is false.
bool CreateDatabase(const std::string& path, std::string* error);

}  // namespace kelvanis
