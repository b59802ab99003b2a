// The cache of readings: the file on its own (whole or not at all, of its
// version only, written with the given permissions), and the index that
// uses it, which must answer exactly as an index without a cache does
// whatever happened to the database or the cache between two runs.
#include "search/reading_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "codec/hex.h"
#include "codec/sjis.h"
#include "search/search_index.h"
#include "store/atomic_file.h"
#include "tests/store/test_folder.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using testing::TestFolder;

std::string Stored(const std::string& utf8) { return HexEncode(Utf8ToSjis(utf8)); }

void Put(const TestFolder& folder, int id, const std::string& title, const std::string& des) {
  folder.Exec("insert or replace into mcnt values(" + std::to_string(id) + ",'" + Stored(title) +
              "','" + Stored(des) + "','" + Stored("旅") + "','2024/01/0" +
              std::to_string(id % 9 + 1) + " 10:00:00','')");
}

std::vector<long long> Ids(const SearchResult& result) {
  std::vector<long long> ids;
  for (const SearchHit& hit : result.hits) ids.push_back(hit.id);
  return ids;
}

// A field of /proc/self/status in kB; -1 when there is none.
long StatusKbOf(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string name = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.starts_with(name)) return std::atol(line.c_str() + name.size());
  }
  return -1;
}

mode_t Mode(const std::string& path) {
  struct stat file {};
  return ::stat(path.c_str(), &file) == 0 ? file.st_mode & 0777 : 0;
}

TEST(ReadingCacheFile, KeepsItsRecordsWholeOrNotAtAll) {
  TestFolder folder;
  const std::string path = folder.path() + "readings";
  ReadingCache cache(path, "version 1");
  const CacheKey kyoto = cache.KeyOf("8b9e9373");
  const CacheKey tabi = cache.KeyOf("97b7");
  ASSERT_TRUE(
      cache
          .Save({{kyoto, "京都\0きょうと"sv}, {tabi, "旅\0たび"sv}, {kyoto, "京都\0きょうと"sv}},
                0640)
          .ok());
  EXPECT_EQ(Mode(path), 0640u);
  ASSERT_TRUE(cache.Load());
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.Find(tabi), "旅\0たび"sv);
  EXPECT_EQ(cache.Find(cache.KeyOf("97b8")), std::nullopt);

  // Another version key: the same texts have other keys, and the file is
  // not read at all.
  ReadingCache other(path, "version 2");
  EXPECT_NE(other.KeyOf("8b9e9373"), kyoto);
  EXPECT_FALSE(other.Load());
  EXPECT_EQ(other.Find(kyoto), std::nullopt);

  // A damaged file reads as empty: cut anywhere, garbage, one byte changed.
  const std::string whole = testing::ReadFile(path);
  std::vector<std::string> damaged = {"",
                                      whole.substr(0, 9),
                                      whole.substr(0, whole.size() / 2),
                                      whole.substr(0, whole.size() - 1),
                                      whole + "x",
                                      std::string(whole.size(), '\x5a')};
  for (size_t at : {size_t{8}, whole.size() / 2, whole.size() - 3}) {
    damaged.push_back(whole);
    damaged.back()[at] ^= 0x01;
  }
  for (const std::string& bytes : damaged) {
    testing::WriteFile(path, bytes);
    EXPECT_FALSE(cache.Load()) << bytes.size();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.Find(kyoto), std::nullopt);
  }
}

TEST(ReadingCacheFile, AFolderThatCannotBeWrittenLeavesTheOldFile) {
  TestFolder folder;
  const std::string path = folder.path() + "readings";
  ReadingCache cache(path, "v");
  ASSERT_TRUE(cache.Save({{cache.KeyOf("41"), "a"}}, 0600).ok());
  const std::string before = testing::ReadFile(path);
  // A path below a file cannot be written by anyone; a folder without write
  // permission by anyone but root.
  EXPECT_FALSE(ReadingCache(path + "/below", "v").Save({{cache.KeyOf("42"), "b"}}, 0600).ok());
  ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
  const bool saved = cache.Save({{cache.KeyOf("42"), "b"}}, 0600).ok();
  ::chmod(folder.path().c_str(), 0755);
  if (::geteuid() != 0) {
    EXPECT_FALSE(saved);
    EXPECT_EQ(testing::ReadFile(path), before);
  }
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    EXPECT_EQ(entry.path().filename().string(), "readings") << entry.path();
  }
}

// The next write removes what a writer killed while writing left, and
// nothing else: not a file of a live writer, nor the user's files and
// folders named like the cache.
TEST(ReadingCacheFile, AWriteRemovesOnlyWhatAKilledWriterLeft) {
  for (const std::string name : {"readings", "kelvanis.readings"}) {
    SCOPED_TRACE(name);
    TestFolder folder;
    const std::string path = folder.path() + name;
    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto old_file = [&](const std::string& file) {
      testing::WriteFile(folder.path() + file, "京都");
      fs::last_write_time(folder.path() + file, an_hour_ago);
    };
    const std::string temp = "." + name + kTempMark;
    old_file(temp + "Ab12Cd");  // a killed writer's
    const std::vector<std::string> kept = {
        name + ".backup", name + ".notes1",      name + ".Ab12Cd", name + ".olddir",
        temp + "Ab12C",   "x" + temp + "Ab12Cd", temp + "Live01"};
    for (const std::string& file : kept) {
      if (file.ends_with("olddir")) {
        fs::create_directory(folder.path() + file);
        fs::last_write_time(folder.path() + file, an_hour_ago);
      } else {
        old_file(file);
      }
    }
    const int live = ::open((folder.path() + temp + "Live01").c_str(), O_RDONLY);
    ASSERT_EQ(0, ::flock(live, LOCK_EX));
    ReadingCache cache(path, "v");
    ASSERT_TRUE(cache.Save({{cache.KeyOf("43"), "c"}}, 0600).ok());
    ::close(live);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::vector<std::string> expected = kept;
    expected.push_back(name);
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
}

// A cache file cut or written over in place while it is in use (a restore,
// a sync tool) changes nothing that was read: no lookup faults, the texts
// stay as they were, and the next read sees the new file.
TEST(ReadingCacheFile, AFileChangedInPlaceWhileInUseNeverFaults) {
  TestFolder folder;
  const std::string path = folder.path() + "readings";
  ReadingCache cache(path, "v");
  std::vector<std::string> texts;
  std::vector<ReadingCache::Record> records;
  for (int i = 0; i < 20000; ++i) texts.push_back("京都の寺 " + std::to_string(i) + " きょうと");
  for (const std::string& text : texts) records.push_back({cache.KeyOf(text), text});
  ASSERT_TRUE(cache.Save(records, 0600).ok());
  const std::string whole = testing::ReadFile(path);
  ASSERT_GT(whole.size(), size_t{512} << 10);

  const struct {
    const char* name;
    std::function<void()> change;
    bool loads_after;
  } changes[] = {
      {"cut to nothing", [&] { ASSERT_EQ(::truncate(path.c_str(), 0), 0); }, false},
      {"cut to half", [&] { ASSERT_EQ(::truncate(path.c_str(), whole.size() / 2), 0); }, false},
      {"copied over with another cache",
       [&] {
         ReadingCache(folder.path() + "other", "v").Save({{cache.KeyOf("41"), "a"}}, 0600);
         testing::WriteFile(path, testing::ReadFile(folder.path() + "other"));
       },
       true},
      {"written over in place", [&] { testing::WriteFile(path, std::string(whole.size(), 'x')); },
       false},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    testing::WriteFile(path, whole);
    const std::function<bool()> check = cache.Map();
    ASSERT_TRUE(check);
    change.change();
    for (const std::string& text : texts) ASSERT_EQ(cache.Find(cache.KeyOf(text)), text);
    EXPECT_TRUE(check());
    EXPECT_EQ(ReadingCache(path, "v").Load(), change.loads_after);
  }
}

// A foreign or oversized file is refused by its first bytes and its size:
// it is not read into memory.
TEST(ReadingCacheFile, AHugeFileIsRefusedWithoutReadingIt) {
  TestFolder folder;
  const std::string path = folder.path() + "readings";
  ReadingCache cache(path, "v");
  ASSERT_TRUE(cache.Save({{cache.KeyOf("41"), "a"}}, 0600).ok());
  const std::string ours = testing::ReadFile(path);
  constexpr off_t kHuge = off_t{1} << 30;  // sparse: it takes no room on the disk
  for (const std::string& start : {std::string("foreign"), ours}) {
    SCOPED_TRACE(start.size());
    testing::WriteFile(path, start);
    ASSERT_EQ(::truncate(path.c_str(), kHuge), 0);
    // In a process of its own, whose peak of memory tells what the read took.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const long before = StatusKbOf("VmRSS");
      const bool loaded = ReadingCache(path, "v").Load();
      const long added = StatusKbOf("VmHWM") - before;
      ::_exit(loaded ? 2 : added > (64 << 10) ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: loaded, 3: read into memory";
  }
}

class CachedSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.CreateDatabase();
    Put(folder_, 1, "京都の寺", "古い木の門");
    Put(folder_, 2, "東京タワー", "夜景がきれい");
    Put(folder_, 3, "メモ", "合言葉はぴよぴよ");
    Put(folder_, 4, "旅行記", "京都へ行く");
  }

  // What a run of kelvanis-db finds (one query, no index kept) and what a
  // fresh window's index finds, both with the cache, checked against an
  // index without one.
  std::vector<long long> Find(const std::string& query) {
    SearchResult once = SearchIndex(folder_.db(), cache_).FindOnce(query, 100);
    EXPECT_TRUE(once.status.ok()) << query << " " << once.status.ToString();
    SearchResult built = SearchIndex(folder_.db(), cache_).Find(query, 100);
    SearchResult plain = SearchIndex(folder_.db()).Find(query, 100);
    EXPECT_EQ(Ids(once), Ids(plain)) << query;
    EXPECT_EQ(Ids(built), Ids(plain)) << query;
    EXPECT_EQ(once.count, plain.count) << query;
    return Ids(once);
  }

  // The queries that tell the fixture's texts apart, by text and by reading.
  void FindAll() {
    for (const char* query :
         {"京都", "きょうと", "kyouto", "てら", "ぴよぴよ", "やけい", "門", "なら", "とうきょう"}) {
      Find(query);
    }
  }

  TestFolder folder_;
  std::string cache_ = folder_.path() + "kelvanis.readings";
};

TEST_F(CachedSearchTest, FollowsChangesMadeByAnotherProgramAndPrunesWhatIsGone) {
  EXPECT_EQ(Find("ぴよぴよ"), std::vector<long long>{3});
  ASSERT_TRUE(fs::exists(cache_));
  EXPECT_NE(testing::ReadFile(cache_).find("ぴよぴよ"), std::string::npos);

  // A run that finds everything in the cache leaves it as it is.
  const auto written = fs::last_write_time(cache_);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  FindAll();
  EXPECT_EQ(fs::last_write_time(cache_), written);

  // Another program deletes: the deleted entry's text leaves the cache at
  // the next run, though nothing else changed.
  folder_.Exec("delete from mcnt where id=3");
  EXPECT_TRUE(Find("ぴよぴよ").empty());
  EXPECT_EQ(testing::ReadFile(cache_).find("ぴよぴよ"), std::string::npos);

  // It adds and edits.
  Put(folder_, 5, "奈良の寺", "鹿");
  Put(folder_, 1, "大阪の城", "古い木の門");
  FindAll();
  EXPECT_EQ(Find("てら"), std::vector<long long>{5});
  EXPECT_EQ(Find("しろ"), std::vector<long long>{1});
  EXPECT_TRUE(Find("きょうと てら").empty());
}

TEST_F(CachedSearchTest, AReplacedOrRestoredDatabaseGetsNoReadingOfTheOther) {
  FindAll();
  const std::string backup = folder_.path() + "backup.db";
  fs::copy_file(folder_.db(), backup);

  // The program's own index lives on while the file changes under it.
  SearchIndex window(folder_.db(), cache_);
  EXPECT_EQ(Ids(window.Find("京都", 100)), (std::vector<long long>{1, 4}));

  Put(folder_, 1, "奈良の寺", "鹿");
  Put(folder_, 4, "旅行記", "神戸へ行く");
  FindAll();
  EXPECT_EQ(Find("京都"), std::vector<long long>{});

  // The older backup put back in the file's place (a new file), and then a
  // different database (a new file again) over it.
  const std::string restored = folder_.path() + "restored.db";
  fs::copy_file(backup, restored);
  fs::rename(restored, folder_.db());
  FindAll();
  EXPECT_EQ(Find("京都"), (std::vector<long long>{1, 4}));
  EXPECT_EQ(Ids(window.Find("京都", 100)), (std::vector<long long>{1, 4}));
  EXPECT_EQ(Ids(window.Find("なら", 100)), std::vector<long long>{});

  TestFolder other;
  other.CreateDatabase();
  Put(other, 1, "神戸の港", "船");
  fs::rename(other.db(), folder_.db());
  FindAll();
  EXPECT_EQ(Find("こうべ"), std::vector<long long>{1});
  EXPECT_EQ(Ids(window.Find("京都", 100)), std::vector<long long>{});
}

TEST_F(CachedSearchTest, ADamagedOrUnwritableCacheIsIgnoredAndRebuilt) {
  FindAll();
  const std::string whole = testing::ReadFile(cache_);
  // One byte changed among the texts leaves a file of the right shape,
  // whose sum tells, also to a build that takes it beside the rows.
  std::string changed = whole;
  changed[whole.size() - 12] ^= 0x20;
  testing::WriteFile(cache_, changed);
  EXPECT_EQ(Ids(SearchIndex(folder_.db(), cache_).Find("京都", 100)),
            (std::vector<long long>{1, 4}));
  EXPECT_EQ(testing::ReadFile(cache_), whole);
  for (const std::string& bytes :
       {whole.substr(0, whole.size() / 2), std::string(4096, '\x07'), std::string(), changed}) {
    testing::WriteFile(cache_, bytes);
    FindAll();
    EXPECT_EQ(testing::ReadFile(cache_), whole) << bytes.size();
  }

  // The cache takes the database file's permissions.
  ASSERT_EQ(::chmod(folder_.db().c_str(), 0640), 0);
  fs::remove(cache_);
  FindAll();
  EXPECT_EQ(Mode(cache_), 0640u);

  // A cache that cannot be written: searches work all the same.
  cache_ = folder_.db() + "/readings";  // below a file
  FindAll();
  EXPECT_EQ(Find("京都"), (std::vector<long long>{1, 4}));
}

// The program's own delete takes the entry's text out of the cache while the
// window stays open, on a thread beside it, not when the window closes.
TEST_F(CachedSearchTest, TheProgramsOwnDeleteLeavesTheCacheWhileTheIndexLives) {
  SearchIndex index(folder_.db(), cache_);
  ASSERT_EQ(Ids(index.Find("ぴよぴよ", 100)), std::vector<long long>{3});
  ASSERT_NE(testing::ReadFile(cache_).find("ぴよぴよ"), std::string::npos);
  folder_.Exec("delete from mcnt where id=3");
  index.EntryChanged(3);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (testing::ReadFile(cache_).find("ぴよぴよ") != std::string::npos &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(testing::ReadFile(cache_).find("ぴよぴよ"), std::string::npos);
  EXPECT_EQ(Ids(index.Find("京都", 100)), (std::vector<long long>{1, 4}));
}

TEST_F(CachedSearchTest, PreparedInTheBackgroundAnswersPendingThenFindsWhatChangedMeanwhile) {
  // Enough entries with long texts that signing and copying them takes a
  // while after the build.
  std::string filler;
  for (int word = 0; filler.size() < 1000; ++word)
    filler += "w" + std::to_string(word * 7919) + " ";
  folder_.Exec(
      "with recursive n(i) as (select 100 union all select i + 1 from n where i < 10099) "
      "insert into mcnt select i, '" +
      Stored("filler") + "', '" + Stored(filler) + "', '', '2020/01/01 10:00:00', '' from n");
  // The cache is there: the build reads the searchable texts in place from
  // it, and copies them after.
  SearchIndex(folder_.db(), cache_).Find("京都", 1);
  // The file the build reads, whatever is written at its path later.
  const int read_file = ::open(cache_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(read_file, 0);
  SearchIndex index(folder_.db(), cache_);
  index.PrepareInBackground();
  // A change while the thread may still be at work.
  Put(folder_, 6, "京都タワー", "");
  index.EntryChanged(6);
  SearchResult result;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    result = index.Find("京都", 100);
    if (result.pending) {
      EXPECT_EQ(result.count, 0u);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } while (result.pending && std::chrono::steady_clock::now() < give_up);
  EXPECT_FALSE(result.pending);
  EXPECT_TRUE(result.status.ok()) << result.status.ToString();
  EXPECT_EQ(Ids(result), (std::vector<long long>{6, 1, 4}));
  // The entries are signed after the build, beside the queries: entries
  // that change before the signatures are taken over are found by their
  // new texts, before and after.
  Put(folder_, 1, "ぱんだ", "");
  index.EntryChanged(1);
  folder_.Exec("delete from mcnt where id=4");
  index.EntryChanged(4);
  Put(folder_, 7, "ぱんだの京都", "");
  for (int round = 0; round < 40; ++round) {
    EXPECT_EQ(Ids(index.Find("ぱんだ", 100)), (std::vector<long long>{1, 7})) << round;
    EXPECT_EQ(Ids(index.Find("京都", 100)), (std::vector<long long>{6, 7})) << round;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Once all is taken over, nothing is read from the file any more: another
  // program may cut it short.
  const auto later_give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!index.TakeFromBackground() && std::chrono::steady_clock::now() < later_give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(index.TakeFromBackground());
  ASSERT_EQ(::ftruncate(read_file, 0), 0);
  ::close(read_file);
  EXPECT_EQ(Ids(index.Find("w7919", 3)).size(), 3u);
  EXPECT_EQ(Ids(index.Find("ぱんだ", 100)), (std::vector<long long>{1, 7}));
  // An empty query is answered at once, built or not.
  SearchIndex other(folder_.db(), cache_);
  other.PrepareInBackground();
  EXPECT_FALSE(other.Find(" ", 100).pending);
}

}  // namespace
}  // namespace kelvanis
