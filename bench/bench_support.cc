/*
 * Writes generated entries into a new entry table through SQLite, and reads the process's memory
 * figures from /proc/self/status.
 */
#include "bench/bench_support.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/schema.h"

namespace kelvanis {

void FillEntryTable(const std::string& path, int entries,
                    const std::function<EntryTexts(std::mt19937& random)>& texts) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, kCreateEntryTable, nullptr, nullptr, nullptr);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "insert into mcnt values (?,?,?,?,?,?)", -1, &insert, nullptr);
  std::mt19937 random(entries);
  for (int id = 1; id <= entries; ++id) {
    const EntryTexts row = texts(random);
    // The one prepared insert is reused, so it is reset before each row's values are bound.
    sqlite3_reset(insert);
    sqlite3_bind_int(insert, 1, id);
    for (int i = 0; i < 5; ++i) {
      // Parameter 1 is the id, so text i goes to i + 2; SQLITE_TRANSIENT makes SQLite copy it
      // before `row` goes away.
      sqlite3_bind_text(insert, i + 2, row[i].data(), static_cast<int>(row[i].size()),
                        SQLITE_TRANSIENT);
    }
    sqlite3_step(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

long StatusKb(const char* field) {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) return -1;
  char line[256];
  long kb = -1;
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, file) != nullptr) {
    // The colon check keeps a field from matching a longer name it begins; for "VmRSS:   5120 kB",
    // atol skips the spaces and returns 5120.
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      kb = std::atol(line + length + 1);
    }
  }
  std::fclose(file);
  return kb;
}

}  // namespace kelvanis
