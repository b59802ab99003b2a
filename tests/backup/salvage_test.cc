#include "backup/salvage.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/backup/backup_fixture.h"

namespace kelvanis {
namespace {

using testing::Query;
using testing::ReadFile;
using testing::TestFolder;
using testing::WriteFile;

constexpr size_t kPageSize = 4096;

// SQLite's variable-length integer at `at`, which moves past it.
long long Varint(const std::string& bytes, size_t* at) {
  long long value = 0;
  for (int i = 0; i < 9; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[(*at)++]);
    if (i == 8) return (value << 8) | byte;
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

// The rowids of the cells on table leaf page `page` (from 1, not page 1).
std::set<long long> RowidsOnPage(const std::string& file, size_t page) {
  const std::string bytes = file.substr((page - 1) * kPageSize, kPageSize);
  std::set<long long> rowids;
  const size_t cells =
      (static_cast<unsigned char>(bytes[3]) << 8) | static_cast<unsigned char>(bytes[4]);
  for (size_t i = 0; i < cells; ++i) {
    size_t at = (static_cast<unsigned char>(bytes[8 + 2 * i]) << 8) |
                static_cast<unsigned char>(bytes[9 + 2 * i]);
    Varint(bytes, &at);  // the payload's size
    rowids.insert(Varint(bytes, &at));
  }
  return rowids;
}

// The table leaf pages of the file, in page order.
std::vector<size_t> LeafPages(const std::string& file) {
  std::vector<size_t> pages;
  for (size_t page = 2; page * kPageSize <= file.size(); ++page) {
    if (file[(page - 1) * kPageSize] == 0x0D) pages.push_back(page);
  }
  return pages;
}

class SalvageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.CreateDatabase();
    folder_.Exec("pragma page_size");
    // 2000 entries of a fixed size, about 15 a page; two that SQLite reads
    // but that fail the check.
    folder_.Exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
        "insert into mcnt select i, printf('%0200x', i), '8ea9', '', '2026/11/01 10:00:00', "
        "'' from n");
    folder_.Exec("update mcnt set title = 'zz' where id = 17");
    folder_.Exec("update mcnt set edate = 'yesterday' where id = 33");
    file_ = ReadFile(folder_.db());
    leaves_ = LeafPages(file_);
    ASSERT_GT(leaves_.size(), 100u);
  }

  // Overwrites `pages` of the database, and returns the rowids they held.
  std::set<long long> Damage(const std::vector<size_t>& pages) {
    std::set<long long> lost;
    std::string damaged = file_;
    for (size_t page : pages) {
      // The rows of a leaf page; an interior page or the schema holds none.
      if (file_[(page - 1) * kPageSize] == 0x0D) {
        for (long long rowid : RowidsOnPage(file_, page)) lost.insert(rowid);
      }
      damaged.replace((page - 1) * kPageSize, kPageSize, std::string(kPageSize, '\xff'));
    }
    WriteFile(folder_.db(), damaged);
    return lost;
  }

  std::set<long long> SavedIds() {
    std::set<long long> ids;
    for (const std::string& id : Query(target(), "select id from mcnt")) ids.insert(std::stoll(id));
    return ids;
  }
  std::string target() const { return out_.path() + "saved.db"; }

  TestFolder folder_;
  TestFolder out_;
  std::string file_;
  std::vector<size_t> leaves_;
};

TEST_F(SalvageTest, EveryEntryOnAnUndamagedPageAndNothingElse) {
  const struct {
    const char* what;
    std::vector<size_t> leaves;  // indexes into the leaf pages
  } cases[] = {
      {"no damage", {}},
      {"one page", {40}},
      {"the first page", {0}},
      {"the last page", {leaves_.size() - 1}},
      {"two apart and two together", {10, 70, 71}},
  };
  for (const auto& c : cases) {
    std::vector<size_t> pages;
    for (size_t index : c.leaves) pages.push_back(leaves_[index]);
    const std::set<long long> lost = Damage(pages);
    const std::string damaged_bytes = ReadFile(folder_.db());
    std::filesystem::remove(target());
    const SalvageResult result = SalvageDatabase(folder_.db(), target());
    ASSERT_TRUE(result.status.ok()) << c.what << ": " << result.status.ToString();

    std::set<long long> expected;
    for (long long id = 1; id <= 2000; ++id) {
      if (lost.count(id) == 0 && id != 17 && id != 33) expected.insert(id);
    }
    EXPECT_EQ(expected, SavedIds()) << c.what;
    EXPECT_EQ(static_cast<long long>(expected.size()), result.saved) << c.what;
    // The rows SQLite read but the check refused, with the reason.
    std::vector<std::pair<long long, std::string>> refused;
    if (lost.count(17) == 0) refused.emplace_back(17, "title is not hex text");
    if (lost.count(33) == 0) refused.emplace_back(33, "edate is not a date");
    EXPECT_EQ(refused, result.refused) << c.what;
    // Each run of damaged pages is one gap, between the rows beside it.
    size_t runs = 0;
    for (size_t i = 0; i < c.leaves.size(); ++i) {
      runs += i == 0 || c.leaves[i] != c.leaves[i - 1] + 1;
    }
    ASSERT_EQ(runs, result.unreadable.size()) << c.what;
    for (const SalvageResult::Gap& gap : result.unreadable) {
      EXPECT_EQ(gap.after == 0 ? 1 : gap.after + 1, *lost.lower_bound(gap.after + 1)) << c.what;
      if (gap.before != 0) {
        EXPECT_EQ(0u, lost.count(gap.before)) << c.what;
      }
    }
    // The damaged file is only read; the new one is whole.
    EXPECT_EQ(damaged_bytes, ReadFile(folder_.db())) << c.what;
    EXPECT_EQ(std::vector<std::string>{"ok"}, Query(target(), "pragma integrity_check"));
    EXPECT_EQ(std::vector<std::string>{"1000|" + std::string(197, '0') +
                                       "3e8|8ea9||2026/11/01 10:00:00|"},
              Query(target(), "select * from mcnt where id = 1000"))
        << c.what;
  }
}

TEST_F(SalvageTest, ADamagedTableRootOrSchemaSavesWhatItCanAndSaysSo) {
  // The table's root page: no seek reaches a row.
  Damage({2});
  SalvageResult result = SalvageDatabase(folder_.db(), target());
  ASSERT_TRUE(result.status.ok()) << result.status.ToString();
  EXPECT_EQ(0, result.saved);
  ASSERT_EQ(1u, result.unreadable.size());
  EXPECT_EQ(0, result.unreadable[0].after);
  EXPECT_EQ(0, result.unreadable[0].before);

  // The schema: nothing is made.
  Damage({1});
  std::filesystem::remove(target());
  result = SalvageDatabase(folder_.db(), target());
  EXPECT_FALSE(result.status.ok());
  EXPECT_FALSE(testing::FileExists(target()));

  // An existing file is never replaced.
  WriteFile(target(), "mine");
  WriteFile(folder_.db(), file_);
  result = SalvageDatabase(folder_.db(), target());
  EXPECT_FALSE(result.status.ok());
  EXPECT_EQ("mine", ReadFile(target()));
}

TEST(RowCheckTest, RefusesWhatNoSaveWrites) {
  const std::string hex1024(2048, 'a');
  const struct {
    std::vector<std::string> row;
    bool id_is_integer;
    std::string problem;
  } cases[] = {
      {{"5", "e381", "", "", "2026/11/01 10:00:00", ""}, true, ""},
      {{"5", "", "", "", "", ""}, false, ""},
      {{"5", hex1024, "", "", "2024-01-07 14:05:00", ""}, true, ""},
      {{"0", "", "", "", "", ""}, true, "id 0 is not from 1 to 2147483647"},
      {{"2147483648", "", "", "", "", ""}, true, "id 2147483648 is not from 1 to 2147483647"},
      {{"1.5", "", "", "", "", ""}, false, "id is not a whole number"},
      {{"", "", "", "", "", ""}, false, "id is not a whole number"},
      {{"5", "E381", "", "", "", ""}, true, "title is not hex text"},
      {{"5", "", "e38", "", "", ""}, true, "des is not hex text"},
      {{"5", "", "", hex1024 + "aa", "", ""}, true, "keywd is longer than 1024 bytes"},
      {{"5", "", "", "", "", "\xff"}, true, "rout is not hex text"},
      {{"5", "", "", "", "2026/13/01 10:00:00", ""}, true, "edate is not a date"},
      {{"5", "", "", "", "2026/11/01T10:00:00", ""}, true, "edate is not a date"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.problem, RowProblem(c.row, c.id_is_integer)) << c.row[0] << " " << c.row[4];
  }
}

}  // namespace
}  // namespace kelvanis
