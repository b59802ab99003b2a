// What reading the cache of readings costs a start, on real Japanese text.
//
//   reading_cache_bench [folder] [entries]   (by default a fresh folder in
//                                             /tmp and 100000 entries)
//
// The entries are made of the text of the Japanese manual pages
// (/usr/share/man/ja, manpages-ja): each takes a title line and the lines
// after it from a random place. The first run builds the index once, which
// writes the cache; a folder given again keeps both. Then it prints the
// median of a few reads of the cache file alone (read, checked and summed,
// as a start does before its first lookups) with the resident memory it
// adds, and of a whole start of the index from the cache on its thread, as
// the window does.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "codec/hex.h"
#include "codec/sjis.h"
#include "search/reading_cache.h"
#include "search/search_index.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The text lines of every Japanese manual page, without roff requests.
std::vector<std::string> ManualLines() {
  std::vector<std::string> lines;
  std::error_code error;
  for (const auto& item : fs::recursive_directory_iterator("/usr/share/man/ja", error)) {
    if (!item.is_regular_file()) continue;
    const std::string command = "zcat -f '" + item.path().string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) continue;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::string text = line;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (text.empty() || text[0] == '.' || text[0] == '\'') continue;
      lines.push_back(text);
    }
    ::pclose(pipe);
  }
  return lines;
}

// `text` in Shift_JIS as hex text, cut to at most `bytes` bytes.
std::string Stored(const std::string& utf8, size_t bytes) {
  std::string sjis = Utf8ToSjis(utf8);
  if (sjis.size() > bytes) sjis.resize(bytes);
  return HexEncode(sjis);
}

void MakeDatabase(const std::string& path, int entries) {
  const std::vector<std::string> lines = ManualLines();
  if (lines.size() < 100) {
    std::fprintf(stderr, "no manual pages in /usr/share/man/ja (manpages-ja)\n");
    std::exit(1);
  }
  FillEntryTable(path, entries, [&](std::mt19937& random) -> EntryTexts {
    const size_t at = random() % (lines.size() - 12);
    std::string des;
    for (size_t i = 1; i < 1 + 4 + random() % 8; ++i) des += lines[at + i] + "\n";
    return {Stored(lines[at], 120), Stored(des, 1000), Stored(lines[at + 1].substr(0, 30), 60),
            "2024/01/01 00:00:00", Stored(lines[at + 2].substr(0, 40), 80)};
  });
}

double Milliseconds(Clock::duration taken) {
  return std::chrono::duration<double, std::milli>(taken).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The version key as the cache file holds it, after its eight-byte magic.
std::string VersionKeyOf(const std::string& cache) {
  std::ifstream in(cache, std::ios::binary);
  char magic[8];
  uint32_t size = 0;
  in.read(magic, 8);
  in.read(reinterpret_cast<char*>(&size), 4);
  std::string key(size, '\0');
  in.read(key.data(), size);
  return key;
}

int Run(const std::string& folder, int entries) {
  fs::create_directories(folder);
  const std::string db = folder + "/kelvanis.db";
  const std::string cache = folder + "/kelvanis.readings";
  if (!fs::exists(db)) MakeDatabase(db, entries);
  if (!fs::exists(cache)) SearchIndex(db, cache).Find("京都", 1);
  if (!fs::exists(cache)) {
    std::fprintf(stderr, "the index wrote no cache\n");
    return 1;
  }
  const std::string key = VersionKeyOf(cache);

  std::vector<double> reads;
  long added_kb = 0;
  for (int round = 0; round < 9; ++round) {
    ReadingCache file(cache, key);
    const long before = StatusKb("VmRSS");
    const auto start = Clock::now();
    const std::function<bool()> check = file.Map();
    const bool whole = check && check();
    reads.push_back(Milliseconds(Clock::now() - start));
    added_kb = StatusKb("VmRSS") - before;
    if (!whole) {
      std::fprintf(stderr, "the cache was not read\n");
      return 1;
    }
  }

  std::vector<double> starts;
  for (int round = 0; round < 3; ++round) {
    SearchIndex index(db, cache);
    const auto start = Clock::now();
    index.PrepareInBackground();
    while (!index.TakeFromBackground()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    starts.push_back(Milliseconds(Clock::now() - start));
  }

  std::printf("%d entries of manual page text, cache file %.1f MB\n", entries,
              static_cast<double>(fs::file_size(cache)) / (1024 * 1024));
  std::printf(
      "cache file read, checked and summed: median %.2f ms, resident memory added %.1f MB\n",
      Median(reads), static_cast<double>(added_kb) / 1024);
  std::printf("index start from the cache on its thread, all taken over: median %.1f ms\n",
              Median(starts));
  return 0;
}

}  // namespace
}  // namespace kelvanis

int main(int argc, char** argv) {
  std::string folder;
  if (argc > 1) {
    folder = argv[1];
  } else {
    char pattern[] = "/tmp/kelvanis-cache-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    folder = pattern;
  }
  const int entries = argc > 2 ? std::atoi(argv[2]) : 100000;
  return kelvanis::Run(folder, entries);
}
