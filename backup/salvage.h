// Saving what can still be read of a damaged entry database into a new one.
//
// The rows of mcnt are read through SQLite itself, in rowid order, by scans
// that step over what cannot be read: where a scan meets a damaged page it
// probes further rowids (doubling the step, then halving back) for the first
// one whose page reads again, and goes on from there. So every row on a
// readable page is saved, and the rows on a damaged page are named as a
// range of rowids that could not be read. Rows under a damaged interior
// page of the table cannot be reached this way; they are counted as not
// read, and SQLite's own shell (sqlite3 FILE .recover) may reach more.
//
// Every row read is checked before it is kept: its id a whole number from 1
// to 2147483647 that no row kept before has; title, des, keywd and rout
// empty or hex text of at most 1024 bytes (lower-case digit pairs); edate
// empty or a date "yyyy/mm/dd hh:nn:ss" (any separators). A row that fails
// is not saved and is named with the reason.
//
// The damaged file is opened read-only and never written. The new database
// is written beside its name and put in place only when it is complete and
// passes integrity_check with the row count; an existing file is never
// replaced.
#pragma once

#include <string>
#include <vector>

#include "store/status.h"

namespace kelvanis {

struct SalvageResult {
  // Ok when the new database was made, even if it holds no rows; else why
  // not (nothing was made).
  Status status;
  long long saved = 0;
  // The ids saved, as runs of consecutive ids in rowid order ("1-120").
  std::vector<std::pair<long long, long long>> saved_ids;
  // Rowids between which rows could not be read: after `after` (0: from the
  // start) and before `before` (0: to the end).
  struct Gap {
    long long after = 0;
    long long before = 0;
  };
  std::vector<Gap> unreadable;
  // Rows read but not saved: rowid and the reason.
  std::vector<std::pair<long long, std::string>> refused;
};

// Reads the damaged database at `damaged` and writes what it can into a new
// database at `target`, with the damaged file's mode.
SalvageResult SalvageDatabase(const std::string& damaged, const std::string& target);

// Why the stored row fails the check; "" when it passes. `values` are the
// columns id, title, des, keywd, edate, rout as SQLite gave them (text).
std::string RowProblem(const std::vector<std::string>& values, bool id_is_integer);

}  // namespace kelvanis
