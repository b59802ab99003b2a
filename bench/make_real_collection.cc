// Writes a collection of real Japanese text (bench/real_entries.h) as a
// database file, for measuring by hand or from other programs:
//
//   make_real_collection ENTRIES PATH
//
// PATH (a kelvanis.db) must not exist yet. Prints the stored text's size.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/real_entries.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: make_real_collection ENTRIES PATH\n");
    return 2;
  }
  const int entries = std::atoi(argv[1]);
  if (std::filesystem::exists(argv[2])) {
    std::fprintf(stderr, "make_real_collection: %s exists already\n", argv[2]);
    return 1;
  }
  if (!kelvanis::MakeRealDatabase(argv[2], entries)) {
    std::fprintf(stderr, "make_real_collection: no Japanese manual pages (manpages-ja)\n");
    return 1;
  }
  std::printf("%s: %d entries, %zu bytes of stored text (UTF-8)\n", argv[2], entries,
              kelvanis::StoredTextBytes(argv[2]));
  return 0;
}
