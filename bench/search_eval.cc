// Runs the search engine over an evaluation set and says where each
// query's right answer came.
//
//   search_eval ENTRIES.tsv QUERIES.tsv
//
// ENTRIES.tsv holds one entry a line: id, title, description, keywords,
// date, route, tab-separated, in UTF-8; they are stored as the program
// stores them, in a database in a temporary folder. QUERIES.tsv holds kind,
// query and the id of the entry that answers it. For every query the output
// has one line: kind, query, target id, the target's place among the first
// 100 results (0 when it is not among them) and the number of entries
// found. tools/search_eval/evaluate.py turns that into figures.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "codec/hex.h"
#include "codec/sjis.h"
#include "search/search_index.h"

namespace kelvanis {
namespace {

std::vector<std::vector<std::string>> ReadTsv(const char* path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> row;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) row.push_back(field);
    rows.push_back(std::move(row));
  }
  return rows;
}

int Run(const char* entries_path, const char* queries_path) {
  const auto entries = ReadTsv(entries_path);
  const auto queries = ReadTsv(queries_path);
  if (entries.empty() || queries.empty()) {
    std::fprintf(stderr, "search_eval: no entries or no queries\n");
    return 1;
  }
  std::string folder =
      (std::filesystem::temp_directory_path() / "kelvanis-search-eval-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  const std::string database = folder + "/kelvanis.db";
  size_t next = 0;
  FillEntryTable(database, static_cast<int>(entries.size()), [&](std::mt19937&) {
    std::vector<std::string> row = entries[next++];
    row.resize(6);
    auto stored = [](const std::string& text) { return HexEncode(Utf8ToSjis(text)); };
    return EntryTexts{stored(row[1]), stored(row[2]), stored(row[3]), row[4], stored(row[5])};
  });
  SearchIndex index(database);
  for (const auto& query : queries) {
    if (query.size() < 3) continue;
    SearchResult result = index.Find(query[1], 100);
    if (!result.status.ok()) {
      std::fprintf(stderr, "search_eval: %s\n", result.status.message().c_str());
      return 1;
    }
    const long long target = std::atoll(query[2].c_str());
    size_t place = 0;
    for (size_t i = 0; i < result.hits.size() && place == 0; ++i) {
      if (result.hits[i].id == target) place = i + 1;
    }
    std::printf("%s\t%s\t%lld\t%zu\t%zu\n", query[0].c_str(), query[1].c_str(), target, place,
                result.count);
  }
  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace kelvanis

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: search_eval ENTRIES.tsv QUERIES.tsv\n");
    return 2;
  }
  return kelvanis::Run(argv[1], argv[2]);
}
