// The search engine against a naive scan of the same entries.
//
//   search_bench [benchmark flags]
//
// On collections of 10,000 and 100,000 Japanese entries, synthetic and of
// real text (bench/real_entries.h, "real" in the names), it times
// one query on a built index (Find with the first 100 hits and their marks),
// the build of a fresh index when the cache of readings holds every text,
// the same queries as a naive scan (decode, fold and compare every entry per
// query), the build of the index from the database (MeCab included) with the
// resident memory it adds, keeping the index current after an add, an edit
// and a delete (EntryChanged), the first query after a change made
// elsewhere (the check of every row), and the index destroyed after a change
// (the window closing, the cache written again). The summary prints the median of each
// and the ratios, all from this run, and for each collection its stored text
// (UTF-8 bytes of title, description, keywords and route) against the
// resident memory the index adds.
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
#include "bench/real_entries.h"
#include "bench/synthetic_entries.h"
#include "codec/hex.h"
#include "codec/sjis.h"
#include "search/display_text.h"
#include "search/fold.h"
#include "search/search_index.h"
#include "store/store.h"

namespace kelvanis {
namespace {

// Queries as a user types them: kanji, readings, romaji, two words; for the
// synthetic collections and for the real text.
const char* const kQueries[] = {"京都",   "とうきょう", "tokyo",      "ラーメン 写真",
                                "かふぇ", "こうえん",   "shinkansen", "桜 散歩"};
const char* const kRealQueries[] = {"ファイル",   "せってい", "kanri",     "ディレクトリ 表示",
                                    "おぷしょん", "けんさく", "setsuzoku", "端末 文字"};

// A collection: its size, and kReal added for the real text.
constexpr int kReal = 1;
int Entries(benchmark::State& state) { return static_cast<int>(state.range(0)); }
int Collection(benchmark::State& state) {
  return static_cast<int>(state.range(0) * 2 + state.range(1));
}
const char* QueryOf(int collection, size_t n) {
  return collection % 2 == kReal ? kRealQueries[n % std::size(kRealQueries)]
                                 : kQueries[n % std::size(kQueries)];
}
std::string CollectionName(int collection) {
  return std::to_string(collection / 2) + (collection % 2 == kReal ? " real" : "");
}

std::string& BenchFolder() {
  static std::string folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvanis-search-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/";
  }();
  return folder;
}

std::string FolderOf(int collection) {
  return BenchFolder() + std::to_string(collection / 2) +
         (collection % 2 == kReal ? "-real/" : "/");
}
std::string DatabaseOf(int collection) { return FolderOf(collection) + "kelvanis.db"; }

// kelvanis.db of `collection`, made once per run.
void MakeDatabase(int collection) {
  const std::string path = DatabaseOf(collection);
  if (std::filesystem::exists(path)) return;
  if (collection % 2 == kReal) {
    if (!MakeRealDatabase(path, collection / 2)) std::abort();
  } else {
    MakeSyntheticDatabase(path, collection / 2);
  }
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
  return std::string(what) + "/" + CollectionName(Collection(state));
}

void BM_Query(benchmark::State& state) {
  SearchIndex& index = IndexOf(Collection(state));
  size_t next = 0;
  size_t found = 0;
  for (auto _ : state) {
    const char* query = QueryOf(Collection(state), next++);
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
  const int entries = Collection(state);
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
    const char* query = QueryOf(entries, next++);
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

std::map<int, long> build_kb;  // resident memory an index adds, by collection

void BM_Build(benchmark::State& state) {
  const int entries = Collection(state);
  MakeDatabase(entries);
  for (auto _ : state) {
    const long before = StatusKb("VmRSS");
    auto index = std::make_unique<SearchIndex>(DatabaseOf(entries));
    Time(state, Name("build", state), [&] { index->Find("京都", 1); });
    build_kb[entries] = StatusKb("VmRSS") - before;
    if (index->size() != static_cast<size_t>(Entries(state))) {
      state.SkipWithError("index incomplete");
    }
  }
}

std::map<int, long> cached_build_kb;  // the same, with the cache of readings read

// The build of a fresh index when the cache of readings holds every text
// (written by a first build that is not timed), as at the window's next
// start and in each run of kelvanis-db search.
void BM_BuildFromCache(benchmark::State& state) {
  const int entries = Collection(state);
  MakeDatabase(entries);
  const std::string cache = FolderOf(entries) + "kelvanis.readings";
  if (!std::filesystem::exists(cache)) SearchIndex(DatabaseOf(entries), cache).Find("京都", 1);
  for (auto _ : state) {
    const long before = StatusKb("VmRSS");
    auto index = std::make_unique<SearchIndex>(DatabaseOf(entries), cache);
    Time(state, Name("cached build", state), [&] { index->Find("京都", 1); });
    cached_build_kb[entries] = StatusKb("VmRSS") - before;
    if (index->size() != static_cast<size_t>(Entries(state))) {
      state.SkipWithError("index incomplete");
    }
  }
  state.counters["cache_MB"] =
      static_cast<double>(std::filesystem::file_size(cache)) / (1024.0 * 1024.0);
}

// The window closing a few seconds after the program changed an entry, whose
// readings the cache must take in: the index destroyed, which alone is
// timed (the time it waits for the cache to be written).
void BM_CloseAfterChange(benchmark::State& state) {
  const int entries = Collection(state);
  MakeDatabase(entries);
  const std::string dir = FolderOf(entries);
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
  const int entries = Collection(state);
  SearchIndex& index = IndexOf(entries);
  const std::string dir = FolderOf(entries);
  const std::string form =
      "title=%E6%96%B0%E3%81%97%E3%81%84%E6%9D%B1%E4%BA%AC%E3%81%AE%E8%A8%98%E9%8C%B2"
      "&desc=%E6%98%A5%E3%81%AE%E4%BA%AC%E9%83%BD%E3%81%A7%E6%A1%9C%E3%82%92%E8%A6%8B%E3%81%9F"
      "&keywd=%E6%97%85%E8%A1%8C&rout=%E9%81%93";
  for (auto _ : state) {
    const int id = AddEntry(dir, form);
    Time(state, Name("add", state), [&] { index.EntryChanged(id); });
    const std::string posted = "id=" + std::to_string(id) + "&" + form;
    EditEntry(dir, posted);
    Time(state, Name("edit", state), [&] { index.EntryChanged(id); });
    DeleteEntry(dir, posted);
    Time(state, Name("delete", state), [&] { index.EntryChanged(id); });
  }
}

// A change made by another connection, unannounced: the next query checks
// every row against the index.
void BM_QueryAfterOutsideChange(benchmark::State& state) {
  const int entries = Collection(state);
  SearchIndex& index = IndexOf(entries);
  const std::string dir = FolderOf(entries);
  int round = 0;
  for (auto _ : state) {
    EditEntry(dir, "id=1&title=" + std::to_string(++round) + "&desc=&keywd=&rout=");
    Time(state, Name("outside", state), [&] { benchmark::DoNotOptimize(index.Find("京都", 100)); });
  }
}

// Each with the synthetic collection and the real text of the same size.
void Sizes(benchmark::internal::Benchmark* b, std::initializer_list<int> sizes) {
  for (int entries : sizes) b->Args({entries, 0})->Args({entries, kReal});
}

BENCHMARK(BM_Build)->Apply([](auto* b) { Sizes(b, {10000}); }) -> Iterations(3) -> UseManualTime()
    -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build)->Apply([](auto* b) { Sizes(b, {100000}); }) -> Iterations(1) -> UseManualTime()
    -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFromCache)->Apply([](auto* b) {
                              Sizes(b, {10000, 100000});
                            }) -> Iterations(3) -> UseManualTime() -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseAfterChange)
    ->Apply([](auto* b) {
      Sizes(b, {10000, 100000});
    }) -> Iterations(3) -> UseManualTime() -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query)->Apply([](auto* b) {
                     Sizes(b, {10000, 100000});
                   }) -> UseManualTime() -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveScan)->Apply([](auto* b) {
                         Sizes(b, {10000});
                       }) -> Iterations(16) -> UseManualTime() -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveScan)->Apply([](auto* b) {
                         Sizes(b, {100000});
                       }) -> Iterations(8) -> UseManualTime() -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntryChanged)->Apply([](auto* b) {
                            Sizes(b, {10000});
                          }) -> Iterations(50) -> UseManualTime() -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryAfterOutsideChange)
    ->Apply([](auto* b) {
      Sizes(b, {10000, 100000});
    }) -> Iterations(10) -> UseManualTime() -> Unit(benchmark::kMillisecond);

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
    for (int kind : {0, kReal}) {
      const int collection = entries * 2 + kind;
      if (!std::filesystem::exists(DatabaseOf(collection))) continue;
      const std::string n = CollectionName(collection);
      const char* name = n.c_str();
      std::printf("%11s entries: query %s   naive scan %s   naive/index %.1fx (cpu %.1fx)\n", name,
                  Both("query/" + n).c_str(), Both("naive/" + n).c_str(),
                  Median("naive/" + n) / Median("query/" + n),
                  Median("naive/" + n + " cpu") / Median("query/" + n + " cpu"));
      const double text_mb = static_cast<double>(StoredTextBytes(DatabaseOf(collection))) / 1048576;
      std::printf(
          "%11s entries: stored text %.1f MB; index build %s, resident memory added %.1f MB "
          "(%.1f times the text)\n",
          name, text_mb, Both("build/" + n).c_str(),
          static_cast<double>(build_kb[collection]) / 1024,
          static_cast<double>(build_kb[collection]) / 1024 / text_mb);
      std::printf(
          "%11s entries: index build from the cache of readings %s, resident memory added "
          "%.1f MB (%.1f times the text)\n",
          name, Both("cached build/" + n).c_str(),
          static_cast<double>(cached_build_kb[collection]) / 1024,
          static_cast<double>(cached_build_kb[collection]) / 1024 / text_mb);
      std::printf("%11s entries: first query after a change made elsewhere %s\n", name,
                  Both("outside/" + n).c_str());
      std::printf("%11s entries: closing 3 s after a change (the cache written again) %s\n", name,
                  Both("close/" + n).c_str());
      if (entries == 10000) {
        std::printf("%11s entries: index kept current after add %s  edit %s  delete %s\n", name,
                    Both("add/" + n).c_str(), Both("edit/" + n).c_str(),
                    Both("delete/" + n).c_str());
      }
    }
  }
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
