// Changing entries field by field, for the companion tool: an edit that
// rewrites only the fields it is given, and a deletion of several entries
// at once. Values are Shift_JIS and stored as every writer stores them
// (StoredText: cut to 1024 bytes between characters, hex text); every value
// and id is bound to a prepared statement.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "store/connection.h"
#include "store/store.h"

namespace kelvanis {

// The fields an edit rewrites; a field left empty keeps its stored bytes.
struct FieldChanges {
  std::optional<std::string> title, des, keywd, rout;  // Shift_JIS

  bool empty() const { return !title && !des && !keywd && !rout; }
};

// Rewrites the given fields of entry `id` and sets its date to `now`, as
// the program's edit does. kNotFound when no entry has the id; kFailed for
// an empty `changes`.
Status TryEditEntryFields(const std::string& app_dir, long long id, const FieldChanges& changes,
                          std::time_t now = std::time(nullptr), const StoreOptions& options = {});

// Deletes the entries `ids` in one transaction, all or none, and sets
// `deleted` to them as they were, in the order of `ids`. kNotFound, naming
// the first id that no entry has, when one is missing (an id given twice
// counts as missing the second time); nothing is then deleted.
Status TryDeleteEntries(const std::string& app_dir, const std::vector<long long>& ids,
                        std::vector<Entry>* deleted, const StoreOptions& options = {});

}  // namespace kelvanis
