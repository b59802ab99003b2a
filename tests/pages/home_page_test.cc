#include "pages/home_page.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "codec/hex.h"
#include "codec/sjis.h"
#include "pages/page_file.h"
#include "tests/store/test_folder.h"

namespace kelvanis {
namespace {

using testing::ReadFile;
using testing::TestFolder;
using testing::WriteFile;

std::vector<std::string> Lines(const std::string& page) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (size_t end; (end = page.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
    lines.push_back(page.substr(pos, end - pos));
  }
  EXPECT_EQ(pos, page.size()) << "text after the last CR LF";
  return lines;
}

class HomePageTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(folder_.path() + "page"); }

  // Stores an entry from UTF-8 texts, bypassing the store's writers.
  void Put(int id, const std::string& title, const std::string& des, const std::string& keywd,
           const std::string& edate, const std::string& rout) {
    auto hex = [](const std::string& utf8) { return HexEncode(Utf8ToSjis(utf8)); };
    folder_.Exec("insert into mcnt values (" + std::to_string(id) + ",'" + hex(title) + "','" +
                 hex(des) + "','" + hex(keywd) + "','" + edate + "','" + hex(rout) + "')");
  }

  std::string Build(const std::string& key, const std::string& com = "") {
    BuildHomePage(folder_.path(), "http://example.test/", page_, com, Utf8ToSjis(key));
    return ReadFile(page_);
  }

  TestFolder folder_;
  std::string page_ = folder_.path() + "page/home.html";
};

// The expected start pages, as files: UTF-8, CR LF after every line.
std::string Fixture(const std::string& name) {
  return ReadFile(std::string(KELVANIS_TEST_DIR) + "/fixtures/" + name);
}

// The empty list's page: for "" and "ALL" with the site
// http://example.test/.
std::string EmptyPage() { return Fixture("home_empty.html"); }

// The lines of every start page before its list, and after it.
size_t HeadLines() {
  const std::vector<std::string> lines = Lines(EmptyPage());
  return std::find(lines.begin(), lines.end(), "<div id=\"addlst\"></div>") - lines.begin();
}
size_t TailLines() { return Lines(EmptyPage()).size() - HeadLines(); }

// The whole page for two entries: newest first, values escaped for HTML,
// Japanese as UTF-8, CR LF after every line.
TEST_F(HomePageTest, WholePageForTwoEntries) {
  folder_.CreateDatabase();
  Put(1, "古い", "a&b", "k1", "2023/01/01 00:00:00", "r1");
  Put(2, "T\"<x>", "<i>d</i>", "k'2", "2024/01/01 00:00:00", "ルート");
  const std::string page = Fixture("home_two_entries.html");
  EXPECT_EQ(page, Build(""));
  // "ALL" is the same search as the empty key.
  EXPECT_EQ(page, Build("ALL"));
}

TEST_F(HomePageTest, WithoutDatabaseThePageListsNothing) {
  EXPECT_EQ(EmptyPage(), Build(""));
  EXPECT_FALSE(std::filesystem::exists(folder_.db()));
}

// A database that cannot be read whole writes no page: an empty or partial
// list would pass for the collection. The previous page stays.
TEST(HomePageDamageTest, DamagedDatabaseKeepsThePreviousPage) {
  for (testing::Damage damage : testing::kAllDamage) {
    SCOPED_TRACE(testing::DamageName(damage));
    TestFolder folder;
    std::filesystem::create_directory(folder.path() + "page");
    const std::string page = folder.path() + "page/home.html";
    WriteFile(page, "previous page");
    testing::MakeDamaged(folder, damage);
    const HomePage result = BuildHomePage(folder.path(), "", page, "", "");
    EXPECT_TRUE(result.entries.bad_database()) << result.entries.ToString();
    EXPECT_TRUE(result.page.ok());
    EXPECT_EQ(0, result.listed);
    EXPECT_EQ("previous page", ReadFile(page));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.path() + "page"),
                               std::filesystem::directory_iterator()));
  }
}

// The key goes into the page escaped for HTML; the key and the command go
// into the query of links percent-encoded (as UTF-8).
TEST_F(HomePageTest, KeyAndCommandAreEscaped) {
  folder_.CreateDatabase();
  Put(1, "t", "", "a&b cあ\"", "2024/01/01 00:00:00", "");
  const std::vector<std::string> lines = Lines(Build("a&b cあ\"", "n\"e&w"));
  ASSERT_EQ(HeadLines() + 12 + TailLines(), lines.size());
  EXPECT_EQ("<b>キーワード：</b><input type=\"text\" name=\"key\" value=\"a&amp;b cあ&quot;\">",
            lines[11]);
  EXPECT_EQ(
      "<a href=\"http://example.test/py/p/"
      "new.py?cmd=new&bcmd=n%22e%26w&bkey=a%26b%20c%E3%81%82%22&bpage=0\">",
      lines[14]);
  const size_t tail = HeadLines() + 12;
  EXPECT_EQ(
      "{no}&nbsp;<a href=\"http://example.test/py/p/"
      "view.py?cmd=view&id={id}&bcmd=search&bkey=a%26b%20c%E3%81%82%22\">{title}</a>&nbsp;&nbsp;",
      lines[tail + 2]);
  EXPECT_EQ("<input type=\"hidden\" name=\"bkey\" value=\"a&amp;b cあ&quot;\">", lines[tail + 9]);
}

TEST_F(HomePageTest, SiteUrlIsEscaped) {
  BuildHomePage(folder_.path(), "http://h/?a=1&b=\"<\x83\x41>", page_, "", "");
  const std::string page = ReadFile(page_);
  EXPECT_NE(std::string::npos, page.find("<input type=\"hidden\" name=\"home_url\" "
                                         "value=\"http://h/?a=1&amp;b=&quot;&lt;ア&gt;\">\r\n"));
  EXPECT_NE(std::string::npos,
            page.find("action=\"http://h/?a=1&amp;b=&quot;&lt;ア&gt;py/p/view.py\">\r\n"));
}

// Bytes that are not Shift_JIS show as U+FFFD; the line stays.
TEST_F(HomePageTest, InvalidShiftJisShowsAsReplacementCharacter) {
  folder_.CreateDatabase();
  folder_.Exec("insert into mcnt values (1, '61ff62', '6182', '', '2024/01/01 00:00:00', '')");
  const std::vector<std::string> lines = Lines(Build(""));
  EXPECT_EQ(
      "a\xEF\xBF\xBD"
      "b</a><br>",
      lines[HeadLines() + 1]);
  EXPECT_EQ("<div class=\"ctby\"><font size=-1>a\xEF\xBF\xBD</font></div>", lines[HeadLines() + 8]);
}

// Characters stored as references show as themselves in every place a value
// goes; a typed reference shows as typed.
TEST_F(HomePageTest, ReferencesShowAsTheirCharacters) {
  folder_.CreateDatabase();
  Put(1, "😀¥100", "&#65; ‾", "𠮷", "2024/01/01 00:00:00", "€");
  const std::vector<std::string> lines = Lines(Build("𠮷"));
  const size_t entry = HeadLines();
  EXPECT_EQ("<b>キーワード：</b><input type=\"text\" name=\"key\" value=\"𠮷\">", lines[11]);
  EXPECT_NE(std::string::npos, lines[14].find("&bkey=%F0%A0%AE%B7&")) << lines[14];
  EXPECT_EQ("😀¥100</a><br>", lines[entry + 1]);
  EXPECT_EQ("<input id=\"etitle1\" type=\"hidden\" name=\"etitle\" value=\"😀¥100\">",
            lines[entry + 3]);
  EXPECT_EQ("<input id=\"edes1\" type=\"hidden\" name=\"edes\" value=\"&amp;#65; ‾\">",
            lines[entry + 4]);
  EXPECT_EQ("<input id=\"ekeywd1\" type=\"hidden\" name=\"ekeywd\" value=\"𠮷\">",
            lines[entry + 5]);
  EXPECT_EQ("<input id=\"erout1\" type=\"hidden\" name=\"erout\" value=\"€\">", lines[entry + 6]);
  EXPECT_EQ("<div class=\"ctby\"><font size=-1>&amp;#65; ‾</font></div>", lines[entry + 8]);
  EXPECT_EQ("𠮷</span></font></div><p />", lines[entry + 11]);
}

// Stored text that is not plain lower-case hex reads as HexDecode reads it.
TEST_F(HomePageTest, MalformedStoredTextDecodesAsHexDecode) {
  folder_.CreateDatabase();
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"616263", "abc"}, {"41FF", "AA"}, {"616", "aa"}, {"610062", "a"}, {"", ""}, {"4z41", "@A"},
  };
  for (const auto& c : cases) {
    folder_.Exec("delete from mcnt; insert into mcnt values (1, '" + std::string(c.stored) +
                 "', '', '', '', '')");
    EXPECT_EQ(std::string(c.shown) + "</a><br>", Lines(Build(""))[HeadLines() + 1]) << c.stored;
  }
}

// The failure names the page and keeps the system's cause.
TEST_F(HomePageTest, UnwritablePageIsReportedWithItsCause) {
  const std::string missing = folder_.path() + "nofolder/home.html";
  HomePage result = BuildHomePage(folder_.path(), "", missing, "", "");
  EXPECT_EQ(Status::Code::kFailed, result.page.code());
  EXPECT_EQ(ENOENT, result.page.error_number());
  EXPECT_EQ(missing + ": " + std::strerror(ENOENT), result.page.message());
  // A folder in the page's place: the rename fails, nothing is left behind.
  std::filesystem::create_directory(page_);
  result = BuildHomePage(folder_.path(), "", page_, "", "");
  EXPECT_EQ(EISDIR, result.page.error_number());
  EXPECT_EQ(page_ + ": " + std::strerror(EISDIR), result.page.message());
  EXPECT_EQ(0, result.listed);
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder_.path() + "page"),
                             std::filesystem::directory_iterator()));
}

// A locked database leaves the previous page: a page without the entries
// would pass for an empty collection.
TEST_F(HomePageTest, LockedDatabaseKeepsThePreviousPage) {
  folder_.CreateDatabase();
  Put(1, "title", "", "k", "2024/01/01 00:00:00", "");
  WriteFile(page_, "previous page");
  {
    testing::ExclusiveLock lock(folder_.db());
    const HomePage result = BuildHomePage(folder_.path(), "", page_, "", "", StoreOptions{100});
    EXPECT_EQ(Status::Code::kBusy, result.entries.code());
    EXPECT_TRUE(result.page.ok());
  }
  EXPECT_EQ("previous page", ReadFile(page_));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder_.path() + "page"),
                             std::filesystem::directory_iterator()));
  EXPECT_TRUE(BuildHomePage(folder_.path(), "", page_, "", "").entries.ok());
  EXPECT_NE(std::string::npos, ReadFile(page_).find("value=\"title\""));
}

// A write whose stop was requested leaves the previous page and no
// temporary file, as a failed read does.
TEST_F(HomePageTest, StoppedWriteKeepsThePreviousPage) {
  folder_.CreateDatabase();
  Put(1, "title", "", "k", "2024/01/01 00:00:00", "");
  WriteFile(page_, "previous page");
  std::stop_source stop;
  stop.request_stop();
  StoreOptions options;
  options.stop = stop.get_token();
  const HomePage result = BuildHomePage(folder_.path(), "", page_, "", "", options);
  EXPECT_EQ(Status::Code::kStopped, result.entries.code());
  EXPECT_EQ(0, result.listed);
  EXPECT_EQ("previous page", ReadFile(page_));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder_.path() + "page"),
                             std::filesystem::directory_iterator()));
}

TEST_F(HomePageTest, BusyPageAsksToTryTheSameRequestAgain) {
  WriteBusyPage(page_, "search", Utf8ToSjis("東京&x"));
  const std::string page = ReadFile(page_);
  EXPECT_NE(std::string::npos, page.find("<meta http-equiv=\"Content-Type\" "
                                         "content=\"text/html; charset=UTF-8\">\r\n"));
  EXPECT_NE(std::string::npos, page.find("もう一度お試しください"));
  EXPECT_NE(std::string::npos,
            page.find("href=\"home.html?com=search&amp;key=%E6%9D%B1%E4%BA%AC%26x\""));
  EXPECT_EQ(std::string::npos, page.find("lcnt"));
}

// A write that fails half way (here: the file size limit) leaves the
// previous page as it was and no temporary file.
TEST_F(HomePageTest, FailedWriteKeepsThePreviousPage) {
  folder_.CreateDatabase();
  for (int i = 1; i <= 200; ++i) Put(i, "title", "description", "k", "2024/01/01 00:00:00", "");
  WriteFile(page_, "previous page");
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 4096;
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  // The page is far larger than 4096 bytes but smaller than one flush, so
  // the limit is hit when the whole text is handed over at the end.
  const HomePage result = BuildHomePage(folder_.path(), "", page_, "", "");
  EXPECT_EQ(Status::Code::kNotWritable, result.page.code());
  EXPECT_EQ(EFBIG, result.page.error_number());
  EXPECT_TRUE(result.entries.ok());
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ("previous page", ReadFile(page_));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder_.path() + "page"),
                             std::filesystem::directory_iterator()));
}

}  // namespace
}  // namespace kelvanis
