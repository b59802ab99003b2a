#include "store/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "store/connection.h"
#include "store/entries.h"
#include "tests/store/test_folder.h"

namespace kelvanis {
namespace {

using testing::TestFolder;

// 2023/11/14 22:13:20 and one hour later, in UTC.
constexpr std::time_t kNow = 1700000000;
constexpr std::time_t kLater = kNow + 3600;

// A short wait for the lock tests.
const StoreOptions kShortWait{100};

class StoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  TestFolder folder_;
};

TEST_F(StoreTest, DateTextIsLocalTimeWithFixedWidthFields) {
  EXPECT_EQ("2023/11/14 22:13:20", DateText(kNow));
  EXPECT_EQ("2001/02/03 04:05:06", DateText(981173106));
}

TEST(IsDecimalIdTest, AcceptsOnlySigned64BitDecimals) {
  const struct {
    const char* text;
    bool decimal;
  } cases[] = {
      {"1", true},
      {"-1", true},
      {"007", true},
      {"9223372036854775807", true},
      {"-9223372036854775808", true},
      {"9223372036854775808", false},
      {"-9223372036854775809", false},
      {"99999999999999999999", false},
      {"", false},
      {"-", false},
      {"+1", false},
      {" 1", false},
      {"1 ", false},
      {"1e3", false},
      {"0x10", false},
      {"1 or 1=1", false},
      {"1;delete from mcnt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.decimal, IsDecimalId(c.text)) << c.text;
}

TEST_F(StoreTest, AddEntryTakesOneMoreThanTheLargestId) {
  folder_.CreateDatabase();
  EXPECT_EQ(1, AddEntry(folder_.path(), "title=abc&desc=&keywd=&rout=", kNow));
  EXPECT_EQ((std::vector<std::string>{"1|616263|||2023/11/14 22:13:20|"}),
            folder_.Exec("select * from mcnt"));

  folder_.Exec("delete from mcnt; insert into mcnt (id) values (3), (7)");
  EXPECT_EQ(8, AddEntry(folder_.path(), "title=x", kNow));
  EXPECT_EQ(1, DeleteEntry(folder_.path(), "id=8"));
  EXPECT_EQ(8, AddEntry(folder_.path(), "title=y", kNow));
  EXPECT_EQ((std::vector<std::string>{"3", "7", "8|79"}),
            folder_.Exec("select id || coalesce('|' || title, '') from mcnt order by id"));
}

TEST_F(StoreTest, AddEntryStoresShiftJisAsHex) {
  folder_.CreateDatabase();
  const struct {
    std::string post;
    std::string title_hex;
  } cases[] = {
      {"title=\xE3\x81\x82", "82a0"},                   // あ
      {"title=\xED\x95\x9C", "262335343632303b"},       // Hangul: no Shift_JIS form, &#54620;
      {"title=%F0%9F%98%80a", "26233132383531323b61"},  // U+1F600 as &#128512;
      {"title=a%26b%3Dc&desc=z", "6126623d63"},         // escaped & and = stay in the value
      {"title=%22q%22+%2B", "227122202b"},              // so do quotes, "+" and an escaped plus
      {"title=a&b&desc=z", "61"},                       // a raw "&" ends the field
      {"title=a%00b", "61"},                            // a decoded NUL ends the value
      {"desc=only", ""},
  };
  for (const auto& c : cases) {
    int id = AddEntry(folder_.path(), c.post, kNow);
    ASSERT_GT(id, 0) << c.post;
    EXPECT_EQ((std::vector<std::string>{c.title_hex}),
              folder_.Exec("select title from mcnt where id=" + std::to_string(id)))
        << c.post;
  }
}

// A value longer than 1024 bytes is cut at the last character boundary, so
// no lone lead byte and no part of a reference is stored.
TEST_F(StoreTest, LongValuesAreCutAtACharacterBoundary) {
  folder_.CreateDatabase();
  const std::string a = "\xE3\x81\x82";  // あ, 82 a0 in Shift_JIS
  auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  const struct {
    std::string value;
    std::string stored_hex;
  } cases[] = {
      {std::string(1022, 'a') + a, repeat("61", 1022) + "82a0"},  // exactly 1024 bytes
      {std::string(1023, 'a') + a, repeat("61", 1023)},           // あ would straddle 1024
      {std::string(1500, 'b'), repeat("62", 1024)},
      // &#128512; (nine bytes) would straddle 1024 unless it ends there.
      {std::string(1015, 'a') + "\xF0\x9F\x98\x80", repeat("61", 1015) + "26233132383531323b"},
      {std::string(1016, 'a') + "\xF0\x9F\x98\x80", repeat("61", 1016)},
  };
  for (const auto& c : cases) {
    int id = AddEntry(folder_.path(), "keywd=" + c.value, kNow);
    EXPECT_EQ((std::vector<std::string>{c.stored_hex}),
              folder_.Exec("select keywd from mcnt where id=" + std::to_string(id)));
    EXPECT_EQ(1,
              EditEntry(folder_.path(), "id=" + std::to_string(id) + "&rout=" + c.value, kLater));
    EXPECT_EQ((std::vector<std::string>{c.stored_hex}),
              folder_.Exec("select rout from mcnt where id=" + std::to_string(id)));
  }
}

TEST_F(StoreTest, MissingDatabaseIsNeverCreated) {
  EXPECT_EQ(-1, AddEntry(folder_.path(), "title=a", kNow));
  EXPECT_EQ(1, EditEntry(folder_.path(), "id=1&title=a", kNow));
  EXPECT_EQ(1, DeleteEntry(folder_.path(), "id=1"));
  const Status result = TryDeleteEntry(folder_.path(), "id=1");
  EXPECT_EQ(Status::Code::kNoDatabase, result.code());
  EXPECT_EQ("no such database", result.message());
  std::optional<Entry> entry;
  EXPECT_EQ(Status::Code::kNoDatabase, TryReadEntry(folder_.path(), 1, &entry).code());
  EXPECT_FALSE(entry);
  EXPECT_FALSE(FileExists(folder_.db()));
}

TEST_F(StoreTest, FailedInsertReturnsMinusOne) {
  // A database without the table: the insert fails.
  folder_.Exec("create table other (x)");
  EXPECT_EQ(-1, AddEntry(folder_.path(), "title=a", kNow));
  EXPECT_EQ(1, EditEntry(folder_.path(), "id=1&title=a", kNow));

  // A file that is not a database.
  testing::WriteFile(folder_.db(), std::string(4096, 'x'));
  EXPECT_EQ(-1, AddEntry(folder_.path(), "title=a", kNow));
  EXPECT_EQ(std::string(4096, 'x'), testing::ReadFile(folder_.db()));
}

// Another connection holds the write lock, as a second instance or a backup
// would, and inserts entry 5 meanwhile.
class LockHolder {
 public:
  explicit LockHolder(const std::string& db) {
    sqlite3_open(db.c_str(), &db_);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db_, "begin immediate", nullptr, nullptr, nullptr));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db_, "insert into mcnt (id, title) values (5, '35')", nullptr,
                                      nullptr, nullptr));
  }
  ~LockHolder() {
    if (thread_.joinable()) thread_.join();
    sqlite3_close(db_);
  }
  void CommitAfter(std::chrono::milliseconds delay) {
    thread_ = std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr);
    });
  }
  void Rollback() { sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr); }

 private:
  sqlite3* db_ = nullptr;
  std::thread thread_;
};

TEST_F(StoreTest, AddEntryWaitsForABriefLock) {
  folder_.CreateDatabase();
  LockHolder holder(folder_.db());
  holder.CommitAfter(std::chrono::milliseconds(300));
  // The new id is read after the other writer's commit: no clash on 5.
  EXPECT_EQ(6, AddEntry(folder_.path(), "title=a", kNow));
  EXPECT_EQ((std::vector<std::string>{"5|35", "6|61"}),
            folder_.Exec("select id, title from mcnt order by id"));
}

TEST_F(StoreTest, AddEntryFailsWhenTheLockOutlastsTheTimeout) {
  folder_.CreateDatabase();
  LockHolder holder(folder_.db());
  int id = -1;
  EXPECT_EQ(Status::Code::kBusy,
            TryAddEntry(folder_.path(), "title=a", &id, kNow, StoreOptions{200}).code());
  EXPECT_EQ(-1, id);
  holder.Rollback();
  EXPECT_TRUE(folder_.Exec("select * from mcnt").empty());
}

// A lock held past the timeout is an error of its own, never "no such
// entry" or success, and changes nothing.
TEST_F(StoreTest, ChangesUnderALockReportItAndChangeNothing) {
  folder_.CreateDatabase();
  ASSERT_EQ(1, AddEntry(folder_.path(), "title=a", kNow));
  const auto before = folder_.Exec("select * from mcnt");
  {
    testing::ExclusiveLock lock(folder_.db());
    int id = -1;
    std::optional<Entry> entry;
    const Status results[] = {
        TryAddEntry(folder_.path(), "title=b", &id, kLater, kShortWait),
        TryEditEntry(folder_.path(), "id=1&title=c", kLater, kShortWait),
        TryDeleteEntry(folder_.path(), "id=1", kShortWait),
        TryReadEntry(folder_.path(), 1, &entry, kShortWait),
    };
    for (const Status& result : results) {
      EXPECT_EQ(Status::Code::kBusy, result.code());
      EXPECT_EQ("database is locked by another program; try again later", result.message());
    }
  }
  EXPECT_EQ(before, folder_.Exec("select * from mcnt"));
}

// SQLite sorts text after every number: with ids stored as text, max(id)
// alone would give 9 over 10 and the new entry a second id 10.
TEST_F(StoreTest, AddEntryComparesIdsAsNumbersAlsoWhenStoredAsText) {
  const struct {
    const char* table;
    const char* rows;
    int new_id;
  } cases[] = {
      {"create table mcnt (id text, title, des, keywd, edate, rout)", "('9'), ('10')", 11},
      {"create table mcnt (id, title, des, keywd, edate, rout)", "('9'), (10)", 11},
      {"create table mcnt (id, title, des, keywd, edate, rout)", "('x'), (3.5)", 4},
      {"create table mcnt (id integer, title, des, keywd, edate, rout)", "(9), (10)", 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table + std::string(" ") + c.rows);
    std::filesystem::remove(folder_.db());
    folder_.Exec(c.table);
    folder_.Exec(std::string("insert into mcnt (id) values ") + c.rows);
    EXPECT_EQ(c.new_id, AddEntry(folder_.path(), "title=t", kNow));
    EXPECT_EQ((std::vector<std::string>{"1"}),
              folder_.Exec("select count(*) from mcnt where cast(id as integer)=" +
                           std::to_string(c.new_id)));
  }
}

TEST_F(StoreTest, AddEntrySaysWhenTheNextIdWouldNotFit32Bits) {
  folder_.CreateDatabase();
  folder_.Exec("insert into mcnt (id) values (2147483647)");
  int id = -1;
  const Status result = TryAddEntry(folder_.path(), "title=t", &id, kNow);
  EXPECT_EQ(Status::Code::kFailed, result.code());
  EXPECT_EQ("the next id (after 2147483647) does not fit in 32 bits", result.message());
  EXPECT_EQ((std::vector<std::string>{"1"}), folder_.Exec("select count(*) from mcnt"));
}

TEST_F(StoreTest, EditRewritesEveryColumnAndTheDate) {
  folder_.CreateDatabase();
  ASSERT_EQ(1, AddEntry(folder_.path(), "title=a&desc=b&keywd=c&rout=d", kNow));
  ASSERT_EQ(2, AddEntry(folder_.path(), "title=z", kNow));
  EXPECT_EQ(1, EditEntry(folder_.path(), "id=1&title=\xE3\x81\x82", kLater));
  EXPECT_EQ(
      (std::vector<std::string>{"1|82a0||||2023/11/14 23:13:20", "2|7a||||2023/11/14 22:13:20"}),
      folder_.Exec("select id,title,des,keywd,rout,edate from mcnt order by id"));
  // An id that names no entry changes nothing and adds nothing.
  EXPECT_EQ(1, EditEntry(folder_.path(), "id=9&title=x", kLater));
  EXPECT_EQ(1, DeleteEntry(folder_.path(), "id=9"));
  EXPECT_EQ(Status::NotFound("no entry with id 9").ToString(),
            TryEditEntry(folder_.path(), "id=9&title=x", kLater).ToString());
  EXPECT_EQ(Status::Code::kNotFound, TryDeleteEntry(folder_.path(), "id=9").code());
  EXPECT_TRUE(TryEditEntry(folder_.path(), "id=2&title=y", kLater).ok());
  EXPECT_TRUE(TryDeleteEntry(folder_.path(), "id=2").ok());
  EXPECT_EQ((std::vector<std::string>{"1"}), folder_.Exec("select count(*) from mcnt"));
}

// Only a decimal id reaches a statement; any other text changes nothing.
TEST_F(StoreTest, EditAndDeleteIgnoreIdsThatAreNotDecimal) {
  folder_.CreateDatabase();
  for (int i = 0; i < 3; ++i) AddEntry(folder_.path(), "title=t", kNow);
  const auto before = folder_.Exec("select * from mcnt order by id");
  for (const char* id : {"1 or 1=1", "1;delete from mcnt", "", "0x1", " 1", "(1)", "id"}) {
    EXPECT_EQ(1, EditEntry(folder_.path(), std::string("title=x&id=") + id, kLater)) << id;
    EXPECT_EQ(Status::Code::kInvalidId,
              TryDeleteEntry(folder_.path(), std::string("id=") + id).code())
        << id;
    EXPECT_EQ(before, folder_.Exec("select * from mcnt order by id")) << id;
  }
  EXPECT_EQ(1, DeleteEntry(folder_.path(), "id=002"));
  EXPECT_EQ((std::vector<std::string>{"1", "3"}), folder_.Exec("select id from mcnt order by id"));
}

TEST_F(StoreTest, ReadEntryDecodesTheStoredTexts) {
  folder_.CreateDatabase();
  ASSERT_EQ(1, AddEntry(folder_.path(), "title=\xE3\x81\x82&desc=d&keywd=k&rout=r", kNow));
  std::optional<Entry> entry = ReadEntry(folder_.path(), 1);
  ASSERT_TRUE(entry);
  EXPECT_EQ("1", entry->id);
  EXPECT_EQ("\x82\xA0", entry->title);
  EXPECT_EQ("d", entry->des);
  EXPECT_EQ("k", entry->keywd);
  EXPECT_EQ("2023/11/14 22:13:20", entry->edate);
  EXPECT_EQ("r", entry->rout);
  EXPECT_FALSE(ReadEntry(folder_.path(), 2));
}

// Each column is read as a column: a date that holds the old row
// separator ";;", or a NULL, reads back as stored.
TEST_F(StoreTest, ReadEntryReadsEachColumnWhole) {
  folder_.CreateDatabase();
  folder_.Exec("insert into mcnt values (4, '61', '3b3b', NULL, '2024/01/01;;x', '62')");
  std::optional<Entry> entry = ReadEntry(folder_.path(), 4);
  ASSERT_TRUE(entry);
  EXPECT_EQ("4", entry->id);
  EXPECT_EQ("a", entry->title);
  EXPECT_EQ(";;", entry->des);
  EXPECT_EQ("", entry->keywd);
  EXPECT_EQ("2024/01/01;;x", entry->edate);
  EXPECT_EQ("b", entry->rout);
}

// The delete's line names the title read in the delete's own transaction.
TEST_F(StoreTest, DeleteSaysTheTitleItDeleted) {
  folder_.CreateDatabase();
  ASSERT_EQ(1, AddEntry(folder_.path(), "title=%E6%9D%B1%E4%BA%AC", kNow));
  std::string title = "unset";
  EXPECT_TRUE(TryDeleteEntry(folder_.path(), "id=1", {}, &title).ok());
  EXPECT_EQ("\x93\x8C\x8B\x9E", title);  // 東京 in Shift_JIS
  title = "unset";
  EXPECT_EQ(Status::Code::kNotFound, TryDeleteEntry(folder_.path(), "id=1", {}, &title).code());
  EXPECT_EQ("unset", title);
}

// Ids stored as text by older files are still found by their number where
// the column's type makes them compare as numbers, as the statements
// always did.
TEST_F(StoreTest, TextIdsOfOlderFilesAreFoundByNumber) {
  folder_.Exec("create table mcnt (id text, title, des, keywd, edate, rout)");
  folder_.Exec("insert into mcnt values ('12', '61', '', '', '2024/01/01 00:00:00', '')");
  ASSERT_TRUE(ReadEntry(folder_.path(), 12));
  EXPECT_TRUE(TryEditEntry(folder_.path(), "id=12&title=b", kNow).ok());
  EXPECT_EQ((std::vector<std::string>{"12|62"}), folder_.Exec("select id, title from mcnt"));
  EXPECT_TRUE(TryDeleteEntry(folder_.path(), "id=012").ok());
  EXPECT_TRUE(folder_.Exec("select * from mcnt").empty());
}

// A file that cannot serve as the collection is named as such, never read
// as an empty or shortened list, and not written.
TEST(DamagedDatabaseTest, OperationsNameTheDamageAndWriteNothing) {
  for (testing::Damage damage : testing::kAllDamage) {
    SCOPED_TRACE(testing::DamageName(damage));
    testing::TestFolder folder;
    testing::MakeDamaged(folder, damage);
    const Status::Code code =
        damage == testing::Damage::kUnreadable ? Status::Code::kUnreadable : Status::Code::kDamaged;
    std::optional<Entry> entry;
    size_t listed = 0;
    auto count = [&](const EntryRow&) { ++listed; };
    std::vector<Status> reads = {VisitEntries(folder.path(), "", count),
                                 VisitEntries(folder.path(), "k", count)};
    // One entry is read from the pages on its way, which a damaged late
    // page need not be one of.
    if (damage != testing::Damage::kLatePage) {
      reads.push_back(TryReadEntry(folder.path(), 2000, &entry));
    }
    for (const Status& status : reads) {
      EXPECT_EQ(CodeName(code), std::string(CodeName(status.code()))) << status.ToString();
      EXPECT_TRUE(status.bad_database());
    }
    if (damage == testing::Damage::kLatePage) {
      // Rows in id order come until the damaged page: a partial list that
      // the status marks as such.
      listed = 0;
      EXPECT_EQ(Status::Code::kDamaged, VisitEntriesById(folder.path(), count).code());
      EXPECT_GT(listed, 0u);
      continue;  // the entries before the damage can still be changed
    }
    const std::string before = testing::ReadFile(folder.db());
    int id = -1;
    for (const Status& status : {TryAddEntry(folder.path(), "title=x", &id, kNow),
                                 TryEditEntry(folder.path(), "id=2000&title=x", kNow),
                                 TryDeleteEntry(folder.path(), "id=2000")}) {
      EXPECT_EQ(CodeName(code), std::string(CodeName(status.code()))) << status.ToString();
    }
    EXPECT_EQ(-1, id);
    EXPECT_EQ(before, testing::ReadFile(folder.db()));
  }
}

}  // namespace
}  // namespace kelvanis
