// What the benchmarks share: filling a database with generated entries, and
// reading the process's memory figures.
#pragma once

#include <array>
#include <functional>
#include <random>
#include <string>

namespace kelvanis {

// The five stored texts of one entry, after its id: title, des, keywd (hex
// text), edate (date text) and rout (hex text).
using EntryTexts = std::array<std::string, 5>;

// Creates the database file `path` with the entry table and the entries 1 to
// `entries`, in one transaction. `texts` makes each entry's texts from a
// random engine seeded with `entries`, so a count always gives the same
// collection.
void FillEntryTable(const std::string& path, int entries,
                    const std::function<EntryTexts(std::mt19937& random)>& texts);

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot
// be read.
long StatusKb(const char* field);

}  // namespace kelvanis
