// The entries a search of the start page selects, in their order.
#include "store/entries.h"

#include <gtest/gtest.h>

#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "codec/hex.h"
#include "codec/sjis.h"
#include "tests/store/test_folder.h"

namespace kelvanis {
namespace {

class EntriesTest : public ::testing::Test {
 protected:
  // Stores an entry from UTF-8 texts, bypassing the store's writers.
  void Put(int id, const std::string& title, const std::string& des, const std::string& keywd,
           const std::string& edate, const std::string& rout) {
    auto hex = [](const std::string& utf8) { return HexEncode(Utf8ToSjis(utf8)); };
    folder_.Exec("insert into mcnt values (" + std::to_string(id) + ",'" + hex(title) + "','" +
                 hex(des) + "','" + hex(keywd) + "','" + edate + "','" + hex(rout) + "')");
  }

  std::set<std::string> Ids(const std::string& key) {
    std::set<std::string> ids;
    VisitEntries(folder_.path(), Utf8ToSjis(key),
                 [&](const EntryRow& row) { ids.insert(std::string(row.id)); });
    return ids;
  }

  testing::TestFolder folder_;
};

TEST_F(EntriesTest, SearchMatchesWholeCharactersOfTheKeywordsOnly) {
  folder_.CreateDatabase();
  Put(1, "", "", "D1", "2024/01/01 00:00:01", "");
  Put(2, "", "", "ア", "2024/01/01 00:00:02", "");  // 83 41
  Put(3, "", "", "ABC", "2024/01/01 00:00:03", "");
  Put(4, "", "", "abc def", "2024/01/01 00:00:04", "");
  Put(5, "", "", "xアy", "2024/01/01 00:00:05", "");
  Put(6, "", "", "ball", "2024/01/01 00:00:06", "");
  Put(7, "needle", "needle", "zzz", "2024/01/01 00:00:07", "needle");
  Put(8, "", "", "😀 𠮷野家", "2024/01/01 00:00:08", "");  // stored as references
  Put(9, "", "", "&#65;", "2024/01/01 00:00:09", "");     // typed: plain text
  const std::set<std::string> all = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  const struct {
    const char* key;
    std::set<std::string> ids;
  } cases[] = {
      {"C", {"3"}},  // not D1, whose hex 4431 holds 43 across a byte
      {"A", {"3"}},  // not ア, whose second byte is 41
      {"ア", {"2", "5"}},
      {"abc", {"4"}},  // case-sensitive
      {"", all},
      {"ALL", all},
      {"all", {"6"}},  // an ordinary search
      {"All", {}},
      {"needle", {}},  // titles, descriptions and routes are not searched
      // A reference is one character: found whole, never in part.
      {"😀", {"8"}},
      {"𠮷野", {"8"}},
      {"&#128", {}},
      {"128512", {}},
      {"&", {"9"}},
      {"&#65;", {"9"}},
      {"A", {"3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.ids, Ids(c.key)) << c.key;
}

// Keywords hold at most 1024 bytes; a longer key searches by its first 1024
// bytes, cut between characters as a stored value is.
TEST_F(EntriesTest, LongKeySearchesByItsFirst1024Bytes) {
  folder_.CreateDatabase();
  const std::string a(1022, 'a');
  Put(1, "", "", a + "あ", "2024/01/01 00:00:01", "");  // 1024 bytes
  Put(2, "", "", a + "a", "2024/01/01 00:00:02", "");   // 1023 bytes
  Put(3, "", "", std::string(1024, 'b'), "2024/01/01 00:00:03", "");
  const struct {
    std::string key;
    std::set<std::string> ids;
  } cases[] = {
      {a + "あxyz", {"1"}},
      {a + "aあ", {"2"}},  // あ would straddle 1024: the key is 1023 a's
      {std::string(1500, 'b'), {"3"}},
      {std::string(1025, 'c'), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.ids, Ids(c.key)) << c.key.size();
}

TEST_F(EntriesTest, EntriesComeNewestFirst) {
  folder_.CreateDatabase();
  Put(1, "", "", "", "2024/05/01 10:00:00", "");
  Put(2, "", "", "", "2023/12/31 23:59:59", "");
  Put(3, "", "", "", "2024/05/01 10:00:01", "");
  std::vector<std::string> ids;
  VisitEntries(folder_.path(), "",
               [&](const EntryRow& row) { ids.push_back(std::string(row.id)); });
  EXPECT_EQ((std::vector<std::string>{"3", "1", "2"}), ids);
}

// A query whose caller requests its stop ends as kStopped, never as a
// whole or an empty result: before it opened the file, or in the middle of
// its rows. A stop that is never requested changes nothing.
TEST_F(EntriesTest, RequestedStopEndsTheQueryAsStopped) {
  folder_.CreateDatabase();
  constexpr int kEntries = 5000;
  folder_.Exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
               std::to_string(kEntries) +
               ") insert into mcnt select i, '41', '', '', '2024/01/01 00:00:00', '' from n");
  struct Case {
    const char* name;
    int stop_after;  // rows visited before the stop is requested; -1 never
    Status::Code code;
  };
  for (const Case& c :
       {Case{"never", -1, Status::Code::kOk}, Case{"before", 0, Status::Code::kStopped},
        Case{"midway", 10, Status::Code::kStopped}}) {
    SCOPED_TRACE(c.name);
    std::stop_source stop;
    if (c.stop_after == 0) stop.request_stop();
    StoreOptions options;
    options.stop = stop.get_token();
    int visited = 0;
    const Status status = VisitEntries(
        folder_.path(), "",
        [&](const EntryRow&) {
          if (++visited == c.stop_after) stop.request_stop();
        },
        options);
    EXPECT_EQ(CodeName(c.code), std::string(CodeName(status.code()))) << status.ToString();
    if (c.stop_after < 0) {
      EXPECT_EQ(kEntries, visited);
    } else {
      // Stopped soon after the request, far before the end.
      EXPECT_GE(visited, c.stop_after);
      EXPECT_LT(visited, c.stop_after + kEntries / 5);
    }
  }
}

}  // namespace
}  // namespace kelvanis
