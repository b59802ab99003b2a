// The search engine on a small real database: which entries a query finds,
// in which order, with which marks, and how the index follows changes.
#include "search/search_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codec/hex.h"
#include "codec/sjis.h"
#include "store/store.h"
#include "tests/store/test_folder.h"

namespace kelvanis {
namespace {

using testing::TestFolder;

struct Stored {
  int id;
  std::string title, des, keywd, edate, rout;
};

// Characters outside code page 932 are stored as numeric character
// references: 😀 as &#128512;, 𠮷 as &#134071;.
const Stored kFixture[] = {
    {1, "東京タワーの夜景", "展望台から見た夜の東京。", "観光 夜景", "2024/01/01 10:00:00", "港区"},
    {2, "カフェ巡り", "ｶﾌｪで読書", "ABC 珈琲", "2024/02/01 10:00:00", ""},
    {3, "ラーメン日記", "美味しいラーメンを食べた", "ラーメン 京都", "2024/03/01 10:00:00",
     "京都駅"},
    {4, "&#128512; と &#134071;野家", "", "", "2024/04/01 10:00:00", ""},
    {5, "赤い", "靴", "", "2024/05/01 10:00:00", ""},
    {6, "メモ", "合言葉はぴよぴよ", "", "2024/06/01 10:00:00", ""},
    {7, "京都の寺", "", "", "2023/01/01 10:00:00", ""},
    {8, "旅", "", "京都", "2025/01/01 10:00:00", ""},
    {9, "旅行記", "京都へ行く", "", "2026/01/01 10:00:00", ""},
    {10, "Book Club", "", "&#65;", "2024/07/01 10:00:00", ""},
};

std::string Stored(const std::string& utf8) { return HexEncode(Utf8ToSjis(utf8)); }

void Insert(const TestFolder& folder, const struct Stored& entry) {
  folder.Exec("insert into mcnt values(" + std::to_string(entry.id) + ",'" + Stored(entry.title) +
              "','" + Stored(entry.des) + "','" + Stored(entry.keywd) + "','" + entry.edate +
              "','" + Stored(entry.rout) + "')");
}

std::vector<long long> Ids(const SearchResult& result) {
  std::vector<long long> ids;
  for (const SearchHit& hit : result.hits) ids.push_back(hit.id);
  return ids;
}

class SearchIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.CreateDatabase();
    for (const auto& entry : kFixture) Insert(folder_, entry);
  }

  std::vector<long long> Find(const std::string& query) {
    SearchResult result = index_.Find(query, 100);
    EXPECT_TRUE(result.status.ok()) << query << " " << result.status.ToString();
    EXPECT_EQ(result.count, result.hits.size()) << query;
    return Ids(result);
  }

  TestFolder folder_;
  SearchIndex index_{folder_.db()};
};

TEST_F(SearchIndexTest, FindsByFoldedTextReadingAndRomaji) {
  const struct {
    std::string query;
    std::vector<long long> ids;
  } kCases[] = {
      // Width and case.
      {"ＡＢＣ", {2}},
      {"abc", {2}},
      {"book", {10}},
      {"BOOK club", {10}},
      // Katakana, hiragana and half-width katakana.
      {"カフェ", {2}},
      {"かふぇ", {2}},
      {"ｶﾌｪ", {2}},
      // Readings of kanji, in hiragana, katakana and romaji.
      {"とうきょう", {1}},
      {"トウキョウ", {1}},
      {"toukyou", {1}},
      {"tokyo", {1}},
      {"ToKyO", {1}},
      {"tōkyō", {1}},
      {"kyouto", {7, 8, 3, 9}},
      {"やけい", {1}},
      {"ramen", {3}},
      // Every word, in any order, each in any field.
      {"京都 ラーメン", {3}},
      {"ラーメン　京都", {3}},
      {"ラーメン 東京", {}},
      // A word only in the description.
      {"ぴよぴよ", {6}},
      // No match across two fields: title 赤い, description 靴.
      {"赤い靴", {}},
      {"赤い 靴", {5}},
      // Characters stored as references are found as themselves; a reference
      // to a character code page 932 has stays as typed.
      {"😀", {4}},
      {"𠮷", {4}},
      {"𠮷野家", {4}},
      {"&#65;", {10}},
      // Nothing to look for.
      {"", {}},
      {"   ", {}},
      {"　\t", {}},
      {std::string(1000, 'a'), {}},
  };
  for (const auto& test : kCases) EXPECT_EQ(test.ids, Find(test.query)) << test.query;
}

TEST_F(SearchIndexTest, RanksTitleThenKeywordsThenTheRestNewestFirst) {
  // 7 in the title; 8 (2025) and 3 (2024) in the keywords; 9 (2026) in the
  // description only.
  EXPECT_EQ((std::vector<long long>{7, 8, 3, 9}), Find("京都"));
  EXPECT_EQ((std::vector<long long>{7, 8, 3, 9}), Find("kyouto"));

  SearchResult result = index_.Find("京都", 2);
  EXPECT_EQ(4u, result.count);
  EXPECT_EQ((std::vector<long long>{7, 8}), Ids(result));
  EXPECT_EQ(0, result.hits[0].rank);
  EXPECT_EQ(1, result.hits[1].rank);
  EXPECT_EQ(1u << kTitleField, result.hits[0].matched);
  EXPECT_EQ(1u << kKeywdField, result.hits[1].matched);
}

TEST_F(SearchIndexTest, FindsAsAJapaneseTypistTypes) {
  const struct Stored kTyped[] = {
      {20, "変換用の表", "", "", "2024/01/01 10:00:00", ""},
      {21, "ユーティリティ", "ウェブの道具", "", "2024/01/01 10:00:00", ""},
      {22, "電圧計", "", "", "2024/01/01 10:00:00", ""},
      {23, "女の子", "", "", "2024/01/01 10:00:00", ""},
      {24, "日本語入力", "接続の設定", "", "2024/01/01 10:00:00", ""},
      {25, "髙島屋", "德川の話", "", "2024/01/01 10:00:00", ""},
  };
  for (const auto& entry : kTyped) Insert(folder_, entry);
  const struct {
    std::string query;
    std::vector<long long> ids;
  } kCases[] = {
      // ん as an input method takes it, and Hepburn's reading of "nn" too.
      {"henkannyou", {20}},
      {"henkan'you", {20}},
      {"dennatsu", {22}},
      {"onna", {23}},
      // Small kana as input methods spell them, or written large.
      {"yu-thirithi", {21}},
      {"yu-tiriti", {21}},
      {"webu", {21}},
      {"uebu", {21}},
      // Kunrei spellings.
      {"setuzoku", {24}},
      {"nihongo nyuuryoku", {24}},
      // The last word half typed: the syllable its last letters start.
      {"nihong", {24}},
      {"setsuz", {24}},
      {"nyuuryoku setsuz", {24}},
      {"nihon", {24}},
      {"setsuz nyuuryoku", {}},  // only the last word is being typed
      {"henk", {20}},
      // Variant kanji meet their usual forms, and are read as them.
      {"高島屋", {25}},
      {"徳川", {25}},
      {"よしのや", {4}},
      {"吉野家", {4}},
  };
  for (const auto& test : kCases) EXPECT_EQ(test.ids, Find(test.query)) << test.query;

  // Marks fall on the characters as stored.
  SearchResult result = index_.Find("takashimaya", 1);
  ASSERT_EQ(1u, result.hits.size());
  EXPECT_EQ((MarkedText{"", "髙島屋", ""}), result.hits[0].marked[kTitleField]);
  result = index_.Find("nihong", 1);
  ASSERT_EQ(1u, result.hits.size());
  EXPECT_EQ((MarkedText{"", "日本語", "入力"}), result.hits[0].marked[kTitleField]);
  result = index_.Find("よしのや", 1);
  ASSERT_EQ(1u, result.hits.size());
  EXPECT_EQ((MarkedText{"😀 と ", "𠮷野家", ""}), result.hits[0].marked[kTitleField]);
}

TEST_F(SearchIndexTest, RanksByHowWellTheEntryMatchesNewestFirstAmongEquals) {
  folder_.Exec("delete from mcnt");
  const struct Stored kRanked[] = {
      // Both words in the title, but the oldest.
      {1, "京都ラーメン案内", "", "", "2020/01/01 10:00:00", ""},
      // One word in the title, the other in the description.
      {2, "ラーメン", "京都で食べた", "", "2024/01/01 10:00:00", ""},
      // A whole word before the start of a longer one.
      {3, "Book club", "", "", "2021/01/01 10:00:00", ""},
      {4, "Bookmarks", "", "", "2024/01/01 10:00:00", ""},
      // As typed before as folded, then an earlier position first.
      {5, "ＡＢＣ順", "", "", "2024/01/01 10:00:00", ""},
      {6, "ABC順", "", "", "2020/01/01 10:00:00", ""},
      {7, "順はABC", "", "", "2025/01/01 10:00:00", ""},
      // Equal matches: newest first.
      {8, "ぴよ", "", "", "2020/01/01 10:00:00", ""},
      {9, "ぴよ", "", "", "2021/01/01 10:00:00", ""},
  };
  for (const auto& entry : kRanked) Insert(folder_, entry);
  EXPECT_EQ((std::vector<long long>{1, 2}), Find("京都 ラーメン"));
  EXPECT_EQ((std::vector<long long>{3, 4}), Find("book"));
  EXPECT_EQ((std::vector<long long>{6, 7, 5}), Find("ABC"));
  EXPECT_EQ((std::vector<long long>{9, 8}), Find("ぴよ"));

  SearchResult result = index_.Find("京都 ラーメン", 10);
  ASSERT_EQ(2u, result.hits.size());
  EXPECT_GT(result.hits[0].score, result.hits[1].score);
}

TEST_F(SearchIndexTest, MarksWhatMatchedInTheTextAsShown) {
  for (const std::string query : {"東京", "とうきょう", "tokyo", "TOUKYOU"}) {
    SearchResult result = index_.Find(query, 1);
    ASSERT_EQ(1u, result.hits.size()) << query;
    const SearchHit& hit = result.hits[0];
    EXPECT_EQ((MarkedText{"", "東京", "タワーの夜景"}), hit.marked[kTitleField]) << query;
    EXPECT_EQ((MarkedText{"展望台から見た夜の", "東京", "。"}), hit.marked[kDescField]) << query;
    EXPECT_EQ((MarkedText{"観光 夜景"}), hit.marked[kKeywdField]) << query;
    EXPECT_EQ((1u << kTitleField) | (1u << kDescField), hit.matched) << query;
  }
  SearchResult half_width = index_.Find("かふぇ", 1);
  ASSERT_EQ(1u, half_width.hits.size());
  EXPECT_EQ((MarkedText{"", "ｶﾌｪ", "で読書"}), half_width.hits[0].marked[kDescField]);
  EXPECT_EQ("😀 と 𠮷野家", index_.Find("😀", 1).hits.at(0).text[kTitleField]);
}

TEST_F(SearchIndexTest, ExcerptOfALongDescriptionStartsNearItsMatch) {
  folder_.Exec("delete from mcnt");
  Insert(folder_, {1, "長文", std::string(300, 'x') + "目印" + std::string(300, 'y'), "",
                   "2024/01/01 10:00:00", ""});
  SearchResult result = index_.Find("めじるし", 1);
  ASSERT_EQ(1u, result.hits.size());
  const MarkedText& excerpt = result.hits[0].marked[kDescField];
  ASSERT_EQ(3u, excerpt.size());
  EXPECT_EQ("…" + std::string(20, 'x'), excerpt[0]);
  EXPECT_EQ("目印", excerpt[1]);
  EXPECT_EQ(std::string(98, 'y') + "…", excerpt[2]);
}

TEST_F(SearchIndexTest, FollowsChangesOfThisAndOtherConnections) {
  ASSERT_EQ((std::vector<long long>{2}), Find("かふぇ"));

  // Changes that the program makes and tells the index of.
  const int added =
      AddEntry(folder_.path(),
               "title=%E3%82%AB%E3%83%95%E3%82%A7%E3%81%AE%E5%9C%B0%E5%9B%B3&desc=&keywd=&rout=");
  ASSERT_GT(added, 0);
  index_.EntryChanged(added);
  EXPECT_EQ((std::vector<long long>{added, 2}), Find("かふぇ"));
  DeleteEntry(folder_.path(), "id=2");
  index_.EntryChanged(2);
  EXPECT_EQ((std::vector<long long>{added}), Find("かふぇ"));

  // Changes made elsewhere, unannounced: an edit, a delete and an insert.
  EditEntry(folder_.path(), "id=" + std::to_string(added) + "&title=%E7%8C%AB&desc=&keywd=&rout=");
  EXPECT_EQ((std::vector<long long>{}), Find("かふぇ"));
  EXPECT_EQ((std::vector<long long>{added}), Find("ねこ"));
  folder_.Exec("delete from mcnt where id=1");
  EXPECT_EQ((std::vector<long long>{}), Find("とうきょう"));
  Insert(folder_, {42, "東京駅", "", "", "2027/01/01 10:00:00", ""});
  EXPECT_EQ((std::vector<long long>{42}), Find("とうきょう"));

  // The file replaced by another one (a restore).
  TestFolder other;
  other.CreateDatabase();
  Insert(other, {77, "大阪城", "", "", "2024/01/01 10:00:00", ""});
  std::filesystem::rename(other.db(), folder_.db());
  EXPECT_EQ((std::vector<long long>{}), Find("とうきょう"));
  EXPECT_EQ((std::vector<long long>{77}), Find("おおさか"));
  EXPECT_EQ(1u, index_.size());
}

TEST_F(SearchIndexTest, SaysWhyItCannotSearch) {
  std::filesystem::remove(folder_.db());
  SearchResult missing = index_.Find("京都", 10);
  EXPECT_EQ(Status::Code::kNoDatabase, missing.status.code());
  EXPECT_NE(std::string::npos, missing.status.message().find("no such database"))
      << missing.status.message();
  EXPECT_EQ(0u, missing.count);

  folder_.Exec("create table other (x)");  // a database without mcnt
  SearchResult no_table = index_.Find("京都", 10);
  EXPECT_EQ(Status::Code::kDamaged, no_table.status.code());
  EXPECT_NE(std::string::npos, no_table.status.message().find("no such table: mcnt"))
      << no_table.status.message();
  EXPECT_TRUE(no_table.hits.empty());
}

}  // namespace
}  // namespace kelvanis
