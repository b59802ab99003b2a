// kelvanis-db search as a user runs it: one process a call, on synthetic
// collections.
//
//   search_tool_bench [kelvanis-db] [entries ...]   (by default 6600 66000)
//
// For each collection it runs `kelvanis-db --dir DIR search QUERY --limit 20`
// once on a fresh folder (the first call, nothing kept from before), then
// once per query for a few rounds, and prints the first call and the median
// and slowest of the others, in seconds of wall time, and the median CPU
// time of the call's process (on a shared machine the wall time also holds
// the waits for a processor).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/synthetic_entries.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kQueries[] = {"京都", "とうきょう", "tokyo", "ラーメン 写真", "kouen"};
constexpr int kRounds = 3;

struct Took {
  double wall = -1;  // seconds; -1 when the call failed
  double cpu = 0;    // user and system seconds of the call's process
};

// Runs `tool` on `dir` with the query, its output thrown away.
Took Call(const std::string& tool, const std::string& dir, const char* query) {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
    execl(tool.c_str(), tool.c_str(), "--dir", dir.c_str(), "search", query, "--limit", "20",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {};
  }
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {std::chrono::duration<double>(Clock::now() - start).count(),
          seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Run(const std::string& tool, const std::vector<int>& counts) {
  char pattern[] = "/tmp/kelvanis-search-tool-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  int result = 0;
  for (int entries : counts) {
    const fs::path dir = root / std::to_string(entries);
    MakeSyntheticDatabase((dir / "kelvanis.db").string(), entries);
    const Took first = Call(tool, dir.string(), kQueries[0]);
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int round = 0; round < kRounds && first.wall >= 0; ++round) {
      for (const char* query : kQueries) {
        const Took took = Call(tool, dir.string(), query);
        wall.push_back(took.wall);
        cpu.push_back(took.cpu);
      }
    }
    if (first.wall < 0 || std::count(wall.begin(), wall.end(), -1.0) > 0) {
      std::fprintf(stderr, "search_tool_bench: kelvanis-db search failed\n");
      result = 1;
      break;
    }
    std::printf(
        "%6d entries: first call %.3f s (cpu %.3f s); next %zu calls median %.3f s (cpu %.3f s), "
        "slowest %.3f s\n",
        entries, first.wall, first.cpu, wall.size(), Median(wall), Median(cpu),
        *std::max_element(wall.begin(), wall.end()));
    std::fflush(stdout);
  }
  fs::remove_all(root);
  return result;
}

}  // namespace
}  // namespace kelvanis

int main(int argc, char** argv) {
  std::string tool = KELVANIS_DB_TOOL;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    if (std::atoi(argv[i]) > 0) {
      counts.push_back(std::atoi(argv[i]));
    } else {
      tool = argv[i];
    }
  }
  if (counts.empty()) counts = {6600, 66000};
  return kelvanis::Run(tool, counts);
}
