// The statements and result rows behind store.h, for the store itself and
// its tests; other code uses store.h and store/entries.h.
#pragma once

#include <string>
#include <vector>

#include "store/store.h"

namespace kelvanis {

// One query result row per element, its column texts joined with ";;";
// NULL gives "".
using RowList = std::vector<std::string>;

// The row callback of sqlite3_exec: appends one RowText to the RowList that
// `rows` points to. Always returns 0.
int CollectRow(void* rows, int column_count, char** values, char** names);

// Runs one query by the access pattern and returns its rows in the order the
// database delivered them; none when the file is missing, the open fails or
// the statement fails before its first row.
RowList QueryRows(const std::string& app_dir, const std::string& sql);

// The statements that AddEntry, EditEntry and DeleteEntry run for a posted
// entry and the date text `date`.
std::string InsertStatement(long long id, const PostedEntry& entry, const std::string& date);
std::string UpdateStatement(const PostedEntry& entry, const std::string& date);
std::string DeleteStatement(const PostedEntry& entry);

// The entry of a RowText of the six columns in their order (store/schema.h).
Entry EntryFromRow(const std::string& row);

}  // namespace kelvanis
