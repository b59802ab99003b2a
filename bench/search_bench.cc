// The search engine against a naive scan of the same entries.
//
//   search_bench [benchmark flags]
//
// On synthetic collections of 10,000 and 100,000 Japanese entries it times
// one query on a built index (Find with the first 100 hits and their marks),
// the build of a fresh index when the cache of readings holds every text,
// the same queries as a naive scan (decode, fold and compare every entry per
// query), the build of the index from the database (MeCab included) with the
// resident memory it adds, keeping the index current after an add, an edit
// and a delete (EntryChanged), the first query after a change made
// elsewhere (the check of every row), and the index destroyed after a change
// (the window closing, the cache written again). The summary prints the median of each
// and the ratios, all from this run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/synthetic_entries.h"
#include "codec/hex.h"
#include "codec/sjis.h"
#include "search/display_text.h"
#include "search/fold.h"
#include "search/search_index.h"
#include "store/store.h"

namespace kelvanis {
namespace {

// Queries as a user types them: kanji, readings, romaji, two words.
const char* const kQueries[] = {"京都",   "とうきょう", "tokyo",      "ラーメン 写真",
                                "かふぇ", "こうえん",   "shinkansen", "桜 散歩"};

std::string& BenchFolder() {
  static std::string folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvanis-search-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/";
  }();
  return folder;
}

std::string DatabaseOf(int entries) {
  return BenchFolder() + std::to_string(entries) + "/kelvanis.db";
}

// kelvanis.db with `entries` synthetic entries, made once per run.
void MakeDatabase(int entries) {
  const std::string path = DatabaseOf(entries);
  if (!std::filesystem::exists(path)) MakeSyntheticDatabase(path, entries);
}

// The built index of each collection, kept for the whole run.
SearchIndex& IndexOf(int entries) {
  static std::map<int, std::unique_ptr<SearchIndex>> indexes;
  std::unique_ptr<SearchIndex>& index = indexes[entries];
  if (!index) {
    MakeDatabase(entries);
    index = std::make_unique<SearchIndex>(DatabaseOf(entries));
    index->Find("京都", 1);
  }
  return *index;
}

// Every timed sample, in milliseconds, by name.
std::map<std::string, std::vector<double>>& Samples() {
  static std::map<std::string, std::vector<double>> samples;
  return samples;
}

// The CPU time of this thread, in seconds.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Times `work` as one manual-time iteration of `state` and keeps the sample
// (real time) and its CPU time (as name + " cpu").
template <typename Work>
void Time(benchmark::State& state, const std::string& name, Work work) {
  const double cpu_start = ThreadCpuSeconds();
  auto start = std::chrono::steady_clock::now();
  work();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  state.SetIterationTime(took.count());
  Samples()[name].push_back(took.count() * 1000);
  Samples()[name + " cpu"].push_back((ThreadCpuSeconds() - cpu_start) * 1000);
}

std::string Name(const char* what, benchmark::State& state) {
  return std::string(what) + "/" + std::to_string(state.range(0));
}

void BM_Query(benchmark::State& state) {
  SearchIndex& index = IndexOf(static_cast<int>(state.range(0)));
  size_t next = 0;
  size_t found = 0;
  for (auto _ : state) {
    const char* query = kQueries[next++ % std::size(kQueries)];
    Time(state, Name("query", state), [&] {
      SearchResult result = index.Find(query, 100);
      found += result.count;
      benchmark::DoNotOptimize(result);
    });
  }
  state.counters["hits_per_query"] = static_cast<double>(found) / static_cast<double>(next);
}

// The stored texts of every entry, read once; each query then decodes, folds
// and compares all of them, without readings or romaji.
void BM_NaiveScan(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  MakeDatabase(entries);
  std::vector<std::array<std::string, 4>> rows;
  sqlite3* db = nullptr;
  sqlite3_open(DatabaseOf(entries).c_str(), &db);
  sqlite3_exec(
      db, "select title,des,keywd,rout from mcnt",
      [](void* out, int, char** values, char**) {
        static_cast<std::vector<std::array<std::string, 4>>*>(out)->push_back(
            {values[0], values[1], values[2], values[3]});
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(db);
  size_t next = 0;
  for (auto _ : state) {
    const char* query = kQueries[next++ % std::size(kQueries)];
    Time(state, Name("naive", state), [&] {
      std::vector<std::string> words;
      const std::string folded = Fold(query);
      for (size_t at = 0; at < folded.size();) {
        size_t end = std::min(folded.find(' ', at), folded.size());
        if (end > at) words.push_back(folded.substr(at, end - at));
        at = end + 1;
      }
      size_t found = 0;
      for (const auto& row : rows) {
        std::array<std::string, 4> texts;
        for (int i = 0; i < 4; ++i) texts[i] = Fold(DisplayText(row[i]));
        found += std::all_of(words.begin(), words.end(), [&](const std::string& word) {
          return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
            return text.find(word) != std::string::npos;
          });
        });
      }
      benchmark::DoNotOptimize(found);
    });
  }
}

std::map<int, long> build_kb;  // resident memory an index adds, by collection size

void BM_Build(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  MakeDatabase(entries);
  for (auto _ : state) {
    const long before = StatusKb("VmRSS");
    auto index = std::make_unique<SearchIndex>(DatabaseOf(entries));
    Time(state, Name("build", state), [&] { index->Find("京都", 1); });
    build_kb[entries] = StatusKb("VmRSS") - before;
    if (index->size() != static_cast<size_t>(entries)) state.SkipWithError("index incomplete");
  }
}

std::map<int, long> cached_build_kb;  // the same, with the cache of readings read

// The build of a fresh index when the cache of readings holds every text
// (written by a first build that is not timed), as at the window's next
// start and in each run of kelvanis-db search.
void BM_BuildFromCache(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  MakeDatabase(entries);
  const std::string cache = BenchFolder() + std::to_string(entries) + "/kelvanis.readings";
  if (!std::filesystem::exists(cache)) SearchIndex(DatabaseOf(entries), cache).Find("京都", 1);
  for (auto _ : state) {
    const long before = StatusKb("VmRSS");
    auto index = std::make_unique<SearchIndex>(DatabaseOf(entries), cache);
    Time(state, Name("cached build", state), [&] { index->Find("京都", 1); });
    cached_build_kb[entries] = StatusKb("VmRSS") - before;
    if (index->size() != static_cast<size_t>(entries)) state.SkipWithError("index incomplete");
  }
  state.counters["cache_MB"] =
      static_cast<double>(std::filesystem::file_size(cache)) / (1024.0 * 1024.0);
}

// The window closing a few seconds after the program changed an entry, whose
// readings the cache must take in: the index destroyed, which alone is
// timed (the time it waits for the cache to be written).
void BM_CloseAfterChange(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  MakeDatabase(entries);
  const std::string dir = BenchFolder() + std::to_string(entries) + "/";
  const std::string cache = dir + "kelvanis.readings";
  if (!std::filesystem::exists(cache)) SearchIndex(DatabaseOf(entries), cache).Find("京都", 1);
  int round = 0;
  for (auto _ : state) {
    auto index = std::make_unique<SearchIndex>(DatabaseOf(entries), cache);
    index->Find("京都", 1);
    EditEntry(dir, "id=2&title=" + std::to_string(++round) + "&desc=&keywd=&rout=");
    index->EntryChanged(2);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Time(state, Name("close", state), [&] { index.reset(); });
  }
}

// Add, edit and delete through the store, each followed by EntryChanged,
// which alone is timed.
void BM_EntryChanged(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  SearchIndex& index = IndexOf(entries);
  const std::string dir = BenchFolder() + std::to_string(entries) + "/";
  const std::string form =
      "title=%E6%96%B0%E3%81%97%E3%81%84%E6%9D%B1%E4%BA%AC%E3%81%AE%E8%A8%98%E9%8C%B2"
      "&desc=%E6%98%A5%E3%81%AE%E4%BA%AC%E9%83%BD%E3%81%A7%E6%A1%9C%E3%82%92%E8%A6%8B%E3%81%9F"
      "&keywd=%E6%97%85%E8%A1%8C&rout=%E9%81%93";
  for (auto _ : state) {
    const int id = AddEntry(dir, form);
    Time(state, "add/" + std::to_string(entries), [&] { index.EntryChanged(id); });
    const std::string posted = "id=" + std::to_string(id) + "&" + form;
    EditEntry(dir, posted);
    Time(state, "edit/" + std::to_string(entries), [&] { index.EntryChanged(id); });
    DeleteEntry(dir, posted);
    Time(state, "delete/" + std::to_string(entries), [&] { index.EntryChanged(id); });
  }
}

// A change made by another connection, unannounced: the next query checks
// every row against the index.
void BM_QueryAfterOutsideChange(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  SearchIndex& index = IndexOf(entries);
  const std::string dir = BenchFolder() + std::to_string(entries) + "/";
  int round = 0;
  for (auto _ : state) {
    EditEntry(dir, "id=1&title=" + std::to_string(++round) + "&desc=&keywd=&rout=");
    Time(state, Name("outside", state), [&] { benchmark::DoNotOptimize(index.Find("京都", 100)); });
  }
}

BENCHMARK(BM_Build)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFromCache)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseAfterChange)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveScan)->Arg(10000)->Iterations(16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveScan)->Arg(100000)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntryChanged)
    ->Arg(10000)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryAfterOutsideChange)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double Median(const std::string& name) {
  std::vector<double> samples = Samples()[name];
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

// "real (cpu)" medians of one sample name.
std::string Both(const std::string& name) {
  char text[64];
  std::snprintf(text, sizeof text, "%8.3f (%8.3f)", Median(name), Median(name + " cpu"));
  return text;
}

void PrintSummary() {
  std::printf("\nSummary: medians of this run in milliseconds, real time (thread CPU time)\n");
  for (int entries : {10000, 100000}) {
    const std::string n = std::to_string(entries);
    std::printf("%6d entries: query %s   naive scan %s   naive/index %.1fx (cpu %.1fx)\n", entries,
                Both("query/" + n).c_str(), Both("naive/" + n).c_str(),
                Median("naive/" + n) / Median("query/" + n),
                Median("naive/" + n + " cpu") / Median("query/" + n + " cpu"));
    std::printf("%6d entries: index build %s, resident memory added %.1f MB\n", entries,
                Both("build/" + n).c_str(), static_cast<double>(build_kb[entries]) / 1024);
    std::printf(
        "%6d entries: index build from the cache of readings %s, resident memory added "
        "%.1f MB\n",
        entries, Both("cached build/" + n).c_str(),
        static_cast<double>(cached_build_kb[entries]) / 1024);
    std::printf("%6d entries: first query after a change made elsewhere %s\n", entries,
                Both("outside/" + n).c_str());
    std::printf("%6d entries: closing 3 s after a change (the cache written again) %s\n", entries,
                Both("close/" + n).c_str());
  }
  std::printf(" 10000 entries: index kept current after add %s  edit %s  delete %s\n",
              Both("add/10000").c_str(), Both("edit/10000").c_str(), Both("delete/10000").c_str());
}

}  // namespace
}  // namespace kelvanis

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kelvanis::PrintSummary();
  std::filesystem::remove_all(kelvanis::BenchFolder());
  return 0;
}
