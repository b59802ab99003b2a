// The before-navigation handler of the window, end to end: a real program
// folder with a SQLite file, the test browser and a recording host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/form1.h"
#include "codec/hex.h"
#include "codec/sjis.h"
#include "pages/html.h"
#include "router/router.h"
#include "tests/store/test_folder.h"
#include "tests/support/fake_browser.h"
#include "tests/support/program_folder.h"
#include "tests/support/recording_host.h"

namespace kelvanis {
namespace {

using testing::FakeBrowser;
using ::testing::HasSubstr;
using testing::Navigation;
using ::testing::Not;
using testing::ProgramFolder;
using testing::ReadFile;
using testing::RecordingHost;

const char kSite[] = "kelvanis://site/";
const char kNewEntry[] = "kelvanis://site/py/new_entry.py";
const char kEditEntry[] = "kelvanis://site/py/edit_entryp.py";
const char kDeleteEntry[] = "kelvanis://site/py/edit_delep.py";
const char kViewer[] = "kelvanis://site/py/p/view.py";
// The window's clock in these tests.
constexpr std::time_t kNow = 1700000000;

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() : host_(folder_.exe()), form_(browser_, host_, [] { return kNow; }) {
    testing::WriteFile(folder_.dir() + "kelvanis.ini", std::string("[common]\nhome_url=") + kSite);
    form_.FormShow();
    // The search index prepared at start is taken over first, so that what
    // the window runs later is the test's own.
    while (host_.RunLaterWork()) {
    }
    EXPECT_EQ(form_.SiteUrl(), kSite);
    Reset();
  }

  // Forgets the navigations so far and removes the start page.
  void Reset() {
    browser_.Clear();
    std::filesystem::remove(folder_.home_page());
  }

  std::string HomePage() const { return ReadFile(folder_.home_page()); }
  bool HomePageWritten() const { return testing::FileExists(folder_.home_page()); }
  std::vector<std::string> Rows() const {
    return folder_.Query("select id,title,des,keywd,rout from mcnt order by id");
  }
  std::vector<std::string> RowOf(int id) const {
    return folder_.Query("select id,title,des,keywd,rout from mcnt where id=" + std::to_string(id));
  }
  static std::string Hex(const std::string& text) { return HexEncode(text); }
  // What follows the six fields of the viewer's body after a failure.
  static std::string Failed(const std::string& what, const std::string& words) {
    return "&failed=" + what + "&problem=" + QueryEscape(words);
  }

  // Posts `body` to `url` as the user's form would; returns the body that
  // went to the viewer, which must have gone there exactly once. The body's
  // date is replaced by "<date>" after it was checked against the clock.
  std::string PostAndTakeViewerBody(const std::string& url, const std::string& body) {
    Reset();
    EXPECT_TRUE(browser_.UserNavigate(url, body));
    std::vector<Navigation> posts = browser_.ProgramNavigations();
    EXPECT_EQ(posts.size(), 1u);
    if (posts.size() != 1) return "";
    const Navigation& post = posts[0];
    EXPECT_EQ(post.url, kViewer);
    EXPECT_EQ(post.headers, "Content-Type: application/x-www-form-urlencoded\r\n");
    EXPECT_FALSE(post.cancelled);  // no route takes the viewer
    EXPECT_TRUE(post.body.has_value());
    std::string sent = post.body.value_or("");
    const std::string date = "&date=" + ViewDateText(kNow) + "&";
    const size_t at = sent.find(date);
    if (at != std::string::npos) return sent.replace(at, date.size(), "&date=<date>&");
    ADD_FAILURE() << "no date of the clock in " << sent;
    return sent;
  }

  ProgramFolder folder_;
  FakeBrowser browser_;
  RecordingHost host_;
  TForm1 form_;
};

enum class Route { kNone, kHomePage, kSearch, kNew, kEdit, kDelete };

TEST_F(RouterTest, RoutesByTheFirstNameInTheDecodedUrl) {
  struct Case {
    std::string url;
    Route route;
  };
  const Case cases[] = {
      {"kelvanis://site/home.html", Route::kHomePage},
      {"http://example.com/search?next=home.html", Route::kHomePage},  // only in the query
      {"http://home.html.example.com/x", Route::kHomePage},            // only in the host
      {"http://example.com/home%2Ehtml", Route::kHomePage},            // decoded first
      {"http://example.com/HOME.HTML", Route::kNone},                  // case-sensitive
      {"http://example.com/a%00home.html", Route::kNone},              // decoded text ends at NUL
      {"http://example.com/new_entry.py?back=home.html", Route::kHomePage},  // earlier route wins
      {"http://example.com/homep.html?key=a", Route::kSearch},
      {"http://example.com/HomeP.html?key=a", Route::kNone},
      {"http://example.com/homep.html/new_entry.py?key=a", Route::kSearch},
      {"kelvanis://site/py/new_entry.py", Route::kNew},
      {"kelvanis://site/py/new%5Fentry.py", Route::kNew},
      {"kelvanis://site/py/New_Entry.py", Route::kNone},
      {"kelvanis://site/py/new_entry.py?edit_delep.py", Route::kNew},
      {"kelvanis://site/py/edit_entryp.py", Route::kEdit},
      {"kelvanis://site/py/edit_entryp.py?edit_delep.py", Route::kEdit},
      {"kelvanis://site/py/edit_delep.py", Route::kDelete},
      {"kelvanis://site/py/p/view.py", Route::kNone},
      {"http://example.com/other.html", Route::kNone},
      {"", Route::kNone},
  };
  // One entry, so that an edit or deletion of id 1 has something to change.
  folder_.Exec("insert into mcnt values (1, '" + Hex("old") +
               "', '', '', '2000/01/01 00:00:00', '')");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Reset();
    const std::vector<std::string> rows_before = Rows();
    const bool cancelled = browser_.UserNavigate(c.url, std::string("id=1&title=changed"));
    const std::vector<Navigation> started = browser_.ProgramNavigations();

    EXPECT_EQ(cancelled, c.route != Route::kNone && c.route != Route::kHomePage);
    EXPECT_EQ(HomePageWritten(), c.route == Route::kHomePage || c.route == Route::kSearch ||
                                     c.route == Route::kDelete);
    EXPECT_TRUE(host_.exceptions.empty());
    switch (c.route) {
      case Route::kNone:
      case Route::kHomePage:
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(Rows(), rows_before);
        break;
      case Route::kSearch:
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].url, form_.HomePageUrl() + "?com=search&key=a");
        EXPECT_EQ(Rows(), rows_before);
        break;
      case Route::kNew:
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].url, kViewer);
        EXPECT_EQ(Rows().size(), rows_before.size() + 1);
        break;
      case Route::kEdit:
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].url, kViewer);
        EXPECT_EQ(RowOf(1), std::vector<std::string>{"1|" + Hex("changed") + "|||"});
        folder_.Exec("update mcnt set title='" + Hex("old") + "' where id=1");
        break;
      case Route::kDelete:
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].url, form_.HomePageUrl());
        EXPECT_FALSE(started[0].body.has_value());
        EXPECT_TRUE(RowOf(1).empty());
        folder_.Exec("insert into mcnt values (1, '" + Hex("old") +
                     "', '', '', '2000/01/01 00:00:00', '')");
        break;
    }
  }
}

// The scripts that change the collection refuse whatever the user did not
// start in the top-level page of a trusted page: cancelled, nothing stored
// or started, and the status bar says so once for a burst of attempts.
// The start page and its search stay open to the user's clicks anywhere.
TEST_F(RouterTest, ScriptRoutesRefuseWhatTheUserDidNotStart) {
  folder_.Exec("insert into mcnt values (1, '" + Hex("old") +
               "', '', '', '2000/01/01 00:00:00', '')");
  const std::vector<std::string> rows = Rows();
  host_.statuses.clear();
  const NavigationSource refused[] = {
      {false, true, "kelvanis://site/py/p/new.py", false},  // a script's own post
      {true, false, "kelvanis://site/py/p/new.py", false},  // from a frame
      {true, true, "http://evil.test/page.html", false},    // another site's page
  };
  for (const NavigationSource& source : refused) {
    for (const char* url : {kNewEntry, kEditEntry, kDeleteEntry}) {
      SCOPED_TRACE(std::string(url) + " from " + source.page_url);
      Reset();
      EXPECT_TRUE(browser_.UserNavigate(url, std::string("id=1&title=x"), source));
      EXPECT_TRUE(browser_.ProgramNavigations().empty());
      EXPECT_FALSE(HomePageWritten());
    }
  }
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(host_.statuses, std::vector<std::string>{kPageStoppedText});

  // A post whose fields the browser could not read changes nothing either.
  NavigationSource unread = testing::kUserClick;
  unread.body_unknown = true;
  for (const char* url : {kNewEntry, kEditEntry, kDeleteEntry}) {
    Reset();
    EXPECT_TRUE(browser_.UserNavigate(url, std::nullopt, unread));
    EXPECT_TRUE(browser_.ProgramNavigations().empty());
  }
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(host_.statuses, (std::vector<std::string>{kPageStoppedText, kPostUnreadText}));

  // Another line in between: the next attempt is said again.
  EXPECT_TRUE(browser_.UserNavigate(kNewEntry, std::string("title=x"), refused[0]));
  EXPECT_EQ(host_.statuses.size(), 3u);

  Reset();
  EXPECT_FALSE(browser_.UserNavigate(form_.HomePageUrl(), std::nullopt, refused[2]));
  EXPECT_TRUE(HomePageWritten());
  EXPECT_TRUE(browser_.UserNavigate("http://evil.test/homep.html?key=a", std::nullopt, refused[2]));
  ASSERT_EQ(browser_.ProgramNavigations().size(), 1u);
  EXPECT_EQ(browser_.ShownUrl(), form_.HomePageUrl() + "?com=search&key=a");
  EXPECT_TRUE(host_.exceptions.empty());
}

TEST_F(RouterTest, SearchRedirectPassesTheKeyAsTheUrlSpelledIt) {
  struct Case {
    std::string url;
    std::string query;
  };
  const Case cases[] = {
      {"kelvanis://site/homep.html?key=a%20b", "?com=search&key=a%20b"},
      {"kelvanis://site/homep.html?cmd=x&key=a+b&page=2", "?com=search&key=a+b"},
      {"kelvanis://site/homep.html", "?com=search&key="},
      {"kelvanis://site/homep.html?bkey=x&key=y", "?com=search&key=y"},
      // Bytes from the browser go back as they came, not converted again.
      {"kelvanis://site/homep.html?key=\xE6\x9D\xB1", "?com=search&key=\xE6\x9D\xB1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Reset();
    EXPECT_TRUE(browser_.UserNavigate(c.url));
    const std::vector<Navigation> started = browser_.ProgramNavigations();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].url, form_.HomePageUrl() + c.query);
    EXPECT_FALSE(started[0].cancelled);
    EXPECT_FALSE(started[0].body.has_value());
    EXPECT_EQ(browser_.ShownUrl(), started[0].url);
    EXPECT_TRUE(HomePageWritten());
  }
}

TEST_F(RouterTest, NestedNavigationsRunInsideTheOuterOne) {
  const struct {
    std::string url;
    std::optional<std::string> body;
    std::string nested_url;
  } cases[] = {
      {"kelvanis://site/homep.html?key=k", std::nullopt, "<home>?com=search&key=k"},
      {kNewEntry, "title=t", kViewer},
      {kDeleteEntry, "id=5", "<home>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Reset();
    browser_.UserNavigate(c.url, c.body);
    const std::vector<Navigation>& all = browser_.navigations();
    ASSERT_EQ(all.size(), 2u);
    // The outer navigation starts first, the nested one finishes first, and
    // only then is the outer one cancelled.
    EXPECT_TRUE(all[0].by_user);
    EXPECT_EQ(all[0].url, c.url);
    EXPECT_FALSE(all[1].by_user);
    std::string nested = c.nested_url;
    if (nested.rfind("<home>", 0) == 0) nested.replace(0, 6, form_.HomePageUrl());
    EXPECT_EQ(all[1].url, nested);
    EXPECT_EQ(all[1].finished, 0);
    EXPECT_EQ(all[0].finished, 1);
    EXPECT_TRUE(all[0].cancelled);
    EXPECT_FALSE(all[1].cancelled);
  }
}

TEST_F(RouterTest, ViewerGetsThePostedBytesAndTheStoreTheDecodedOnes) {
  struct Case {
    std::string url;
    std::string body;
    std::string viewer_body;  // with "<date>" for the clock's date
    std::string row;          // of the entry afterwards
  };
  folder_.Exec("insert into mcnt values (5, '" + Hex("old") +
               "', '', '', '2000/01/01 00:00:00', '')");
  const Case cases[] = {
      // The store decodes each value after picking it: an escaped "&"
      // stays inside its value.
      {kNewEntry, "title=a+b%26c&desc=d%3De&keywd=k1&rout=r1",
       "id=6&title=a+b%26c&des=d%3De&keywd=k1&date=<date>&rout=r1",
       "6|" + Hex("a b&c") + "|" + Hex("d=e") + "|" + Hex("k1") + "|" + Hex("r1")},
      // A NUL ends the body, for the store and the viewer alike; an escaped
      // one ends only the value it is in.
      {kNewEntry, std::string("title=ab\0cd&desc=x", 18),
       "id=7&title=ab&des=&keywd=&date=<date>&rout=", "7|" + Hex("ab") + "|||"},
      {kNewEntry, std::string("title=x%00y&desc=z", 18),
       "id=8&title=x%00y&des=z&keywd=&date=<date>&rout=", "8|" + Hex("x") + "|" + Hex("z") + "||"},
      // UTF-8 from the page is stored as Shift_JIS.
      {kNewEntry, "title=%E6%97%A5%E6%9C%AC&keywd=%E6%9D%B1%E4%BA%AC",
       "id=9&title=%E6%97%A5%E6%9C%AC&des=&keywd=%E6%9D%B1%E4%BA%AC&date=<date>&rout=",
       "9|" + Hex("\x93\xFA\x96\x7B") + "||" + Hex("\x93\x8C\x8B\x9E") + "|"},
      {kEditEntry, "id=5&title=new+title&desc=%2B&keywd=&rout=q",
       "id=5&title=new+title&des=%2B&keywd=&date=<date>&rout=q",
       "5|" + Hex("new title") + "|" + Hex("+") + "||" + Hex("q")},
      // The id of an edit goes to the viewer as posted.
      {kEditEntry, "title=t&id=0005",
       "id=0005&title=t&des=&keywd=&date=<date>&rout=", "5|" + Hex("t") + "|||"},
      // An edit that failed says so after the six fields.
      {kEditEntry, "id=5x&title=u",
       "id=5x&title=u&des=&keywd=&date=<date>&rout=" +
           Failed("edit", "項目の番号が正しくありません"),
       "5|" + Hex("t") + "|||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(PostAndTakeViewerBody(c.url, c.body), c.viewer_body);
    if (!c.row.empty()) {
      const std::string id = c.row.substr(0, c.row.find('|'));
      EXPECT_EQ(folder_.Query("select id,title,des,keywd,rout from mcnt where id=" + id),
                std::vector<std::string>{c.row});
    }
  }
  EXPECT_TRUE(host_.exceptions.empty());
}

TEST_F(RouterTest, ScriptsReachedWithoutBodyWorkOnEmptyTexts) {
  const std::string viewer_body = PostAndTakeViewerBody(kEditEntry, "");
  EXPECT_EQ(viewer_body, "id=&title=&des=&keywd=&date=<date>&rout=" +
                             Failed("edit", "項目の番号が正しくありません"));
  Reset();
  EXPECT_TRUE(browser_.UserNavigate(kDeleteEntry));
  EXPECT_EQ(browser_.ShownUrl(), form_.HomePageUrl());
  EXPECT_TRUE(host_.exceptions.empty());
}

TEST_F(RouterTest, NewEntryWithoutDatabaseGoesToTheViewerWithTheFailureId) {
  std::filesystem::remove(folder_.dir() + "kelvanis.db");
  EXPECT_EQ(PostAndTakeViewerBody(kNewEntry, "title=t"),
            "id=-1&title=t&des=&keywd=&date=<date>&rout=" +
                Failed("add", "データベース kelvanis.db がありません"));
  EXPECT_FALSE(testing::FileExists(folder_.dir() + "kelvanis.db"));
}

TEST_F(RouterTest, AddEditDeleteEndToEnd) {
  // Add two entries.
  EXPECT_EQ(PostAndTakeViewerBody(kNewEntry, "title=Zephyr+One&desc=first&keywd=alpha&rout=r1"),
            "id=1&title=Zephyr+One&des=first&keywd=alpha&date=<date>&rout=r1");
  EXPECT_EQ(PostAndTakeViewerBody(kNewEntry, "title=Quokka+Two&desc=second&keywd=beta&rout=r2"),
            "id=2&title=Quokka+Two&des=second&keywd=beta&date=<date>&rout=r2");
  ASSERT_EQ(Rows().size(), 2u);
  const std::vector<std::string> dates = folder_.Query("select edate from mcnt");
  for (const std::string& date : dates) {
    EXPECT_THAT(date,
                ::testing::MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
  }

  // The start page lists both.
  Reset();
  EXPECT_FALSE(browser_.UserNavigate(form_.HomePageUrl()));
  EXPECT_THAT(HomePage(), HasSubstr("Zephyr One"));
  EXPECT_THAT(HomePage(), HasSubstr("Quokka Two"));

  // Edit the first.
  EXPECT_EQ(
      PostAndTakeViewerBody(kEditEntry, "id=1&title=Zephyr+Edited&desc=f&keywd=alpha&rout=r1"),
      "id=1&title=Zephyr+Edited&des=f&keywd=alpha&date=<date>&rout=r1");
  EXPECT_EQ(Rows()[0],
            "1|" + Hex("Zephyr Edited") + "|" + Hex("f") + "|" + Hex("alpha") + "|" + Hex("r1"));

  // Delete it: back on the start page, which no longer lists it.
  Reset();
  EXPECT_TRUE(browser_.UserNavigate(kDeleteEntry, std::string("id=1")));
  EXPECT_EQ(Rows(), std::vector<std::string>{"2|" + Hex("Quokka Two") + "|" + Hex("second") + "|" +
                                             Hex("beta") + "|" + Hex("r2")});
  EXPECT_EQ(browser_.ShownUrl(), form_.HomePageUrl());
  EXPECT_THAT(HomePage(), HasSubstr("Quokka Two"));
  EXPECT_THAT(HomePage(), Not(HasSubstr("Zephyr")));
  EXPECT_TRUE(host_.exceptions.empty());
}

TEST_F(RouterTest, JapaneseSearchKeyFindsItsEntries) {
  PostAndTakeViewerBody(kNewEntry, "title=EntryTokyo&keywd=%E6%9D%B1%E4%BA%AC");  // 東京
  PostAndTakeViewerBody(kNewEntry, "title=EntryOsaka&keywd=%E5%A4%A7%E9%98%AA");  // 大阪
  struct Case {
    std::string url;
    bool tokyo;
    bool osaka;
  };
  const Case cases[] = {
      {form_.HomePageUrl() + "?com=search&key=%E6%9D%B1%E4%BA%AC", true, false},
      {form_.HomePageUrl() + "?cmd=search&key=%E5%A4%A7%E9%98%AA", false, true},
      {"kelvanis://site/homep.html?key=%E6%9D%B1%E4%BA%AC", true, false},
      {"kelvanis://site/homep.html?key=\xE5\xA4\xA7\xE9\x98\xAA", false, true},
      {form_.HomePageUrl(), true, true},
      {form_.HomePageUrl() + "?com=search&key=%E4%BA%AC%E9%83%BD", false, false},  // 京都
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Reset();
    browser_.UserNavigate(c.url);
    const std::string page = HomePage();
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.find("EntryTokyo") != std::string::npos, c.tokyo);
    EXPECT_EQ(page.find("EntryOsaka") != std::string::npos, c.osaka);
  }
  // The key shows in the page as the user typed it, not garbled.
  Reset();
  browser_.UserNavigate(form_.HomePageUrl() + "?com=search&key=%E6%9D%B1%E4%BA%AC");
  EXPECT_THAT(HomePage(), HasSubstr("value=\"\xE6\x9D\xB1\xE4\xBA\xAC\""));
  EXPECT_TRUE(host_.exceptions.empty());
}

// Under a lock held past the busy timeout the entry stays, the window says
// why, the delete stays with its entry, and the start page says to try
// again instead of listing nothing. (A window that does not wait for locks:
// the report comes at once.)
TEST_F(RouterTest, LockedDatabaseIsReportedNotShownAsEmpty) {
  folder_.Exec("insert into mcnt values (1, '" + Hex("kept") +
               "', '', '', '2000/01/01 00:00:00', '')");
  host_.statuses.clear();
  form_.SetStoreOptions(StoreOptions{100});
  form_.SetLockWait(std::chrono::milliseconds(0));
  {
    testing::ExclusiveLock lock(folder_.dir() + "kelvanis.db");
    EXPECT_TRUE(browser_.UserNavigate(kDeleteEntry, std::string("id=1")));
    EXPECT_EQ(browser_.ShownUrl(), kViewer);
    EXPECT_THAT(browser_.ProgramNavigations().back().body.value_or(""),
                HasSubstr("id=1&title=&des=&keywd=&date="));
    EXPECT_THAT(browser_.ProgramNavigations().back().body.value_or(""),
                HasSubstr("&failed=delete&problem=%E3%83%87"));
    EXPECT_FALSE(browser_.UserNavigate(form_.HomePageUrl()));
  }
  EXPECT_EQ(Rows(), std::vector<std::string>{"1|" + Hex("kept") + "|||"});
  EXPECT_EQ(browser_.ShownUrl(), form_.HomePageUrl());
  EXPECT_THAT(HomePage(), HasSubstr("もう一度お試しください"));
  EXPECT_THAT(HomePage(), Not(HasSubstr("lcnt")));
  ASSERT_EQ(host_.statuses.size(), 2u);
  EXPECT_THAT(host_.statuses[0], HasSubstr("削除できませんでした：データベースがほかの"));
  EXPECT_THAT(host_.statuses[1], HasSubstr("一覧を表示できません"));
  EXPECT_TRUE(host_.exceptions.empty());

  // Once the lock is gone the start page lists the entry again.
  EXPECT_FALSE(browser_.UserNavigate(form_.HomePageUrl()));
  EXPECT_THAT(HomePage(), HasSubstr("value=\"kept\""));
  ASSERT_EQ(host_.statuses.size(), 3u);
  EXPECT_EQ(host_.statuses[2], "全 1 件");
}

// Under a lock, each operation that changes the collection returns to the
// event loop at once and tries again from there: the status bar says it
// waits, nothing is posted on, and the work is done once the lock goes.
TEST_F(RouterTest, ChangesUnderALockWaitWithoutBlockingAndAreDoneWhenItGoes) {
  struct Case {
    const char* url;
    const char* body;
    const char* next_url;  // where the window goes once the change is done
    std::vector<std::string> rows_after;
    const char* status_after;
  } cases[] = {
      {kNewEntry,
       "title=new&desc=&keywd=&rout=",
       kViewer,
       {"1|" + Hex("kept") + "|||", "2|" + Hex("new") + "|||"},
       "登録しました"},
      {kEditEntry,
       "id=1&title=edited&desc=&keywd=&rout=",
       kViewer,
       {"1|" + Hex("edited") + "|||"},
       "更新しました"},
      {kDeleteEntry, "id=1", "<home>", {}, "削除しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    folder_.Exec("delete from mcnt");
    folder_.Exec("insert into mcnt values (1, '" + Hex("kept") +
                 "', '', '', '2000/01/01 00:00:00', '')");
    Reset();
    host_.statuses.clear();
    auto lock = std::make_unique<testing::ExclusiveLock>(folder_.dir() + "kelvanis.db");
    EXPECT_TRUE(browser_.UserNavigate(c.url, std::string(c.body)));
    EXPECT_TRUE(browser_.ProgramNavigations().empty());
    EXPECT_TRUE(form_.SaveWaiting());
    ASSERT_EQ(host_.statuses, std::vector<std::string>{kWaitingText});
    ASSERT_EQ(host_.later.size(), 1u);
    EXPECT_EQ(host_.later[0].ms, kStoreRetryMs);

    // A second click meanwhile does nothing but say so.
    EXPECT_TRUE(browser_.UserNavigate(c.url, std::string(c.body)));
    EXPECT_EQ(host_.statuses.back(), kStillWaitingText);
    host_.statuses.pop_back();

    // Still locked: it keeps waiting.
    EXPECT_TRUE(host_.RunLaterWork());
    EXPECT_EQ(host_.later.size(), 1u);
    EXPECT_TRUE(browser_.ProgramNavigations().empty());

    lock.reset();
    EXPECT_TRUE(host_.RunLaterWork());
    EXPECT_FALSE(form_.SaveWaiting());
    EXPECT_EQ(Rows(), c.rows_after);
    std::vector<Navigation> next = browser_.ProgramNavigations();
    ASSERT_FALSE(next.empty());
    const std::string expected_next =
        std::string(c.next_url) == "<home>" ? form_.HomePageUrl() : c.next_url;
    EXPECT_EQ(next[0].url, expected_next);
    ASSERT_GE(host_.statuses.size(), 2u);
    EXPECT_THAT(host_.statuses[1], HasSubstr(c.status_after));
    // Nothing is left to run.
    EXPECT_FALSE(host_.RunLaterWork());
  }
  EXPECT_TRUE(host_.exceptions.empty());
}

// A lock held past the wait: the save fails as before, with the reason; a
// save the user gave up is said so and never done, even once the lock goes.
TEST_F(RouterTest, ASaveUnderALockFailsAfterTheWaitOrWhenGivenUp) {
  form_.SetLockWait(std::chrono::milliseconds(300));
  {
    testing::ExclusiveLock lock(folder_.dir() + "kelvanis.db");
    host_.statuses.clear();
    EXPECT_TRUE(browser_.UserNavigate(kNewEntry, std::string("title=late")));
    for (int i = 0; i < 50 && host_.RunLaterWork(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kStoreRetryMs));
    }
    EXPECT_FALSE(form_.SaveWaiting());
    ASSERT_EQ(host_.statuses.size(), 2u);
    EXPECT_THAT(host_.statuses[1], HasSubstr("保存できませんでした：データベースがほかの"));
    // The viewer shows what was posted, as not saved.
    std::vector<Navigation> posts = browser_.ProgramNavigations();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_THAT(posts[0].body.value_or(""), HasSubstr("id=-1&"));

    Reset();
    host_.statuses.clear();
    form_.SetLockWait(std::chrono::milliseconds(5000));
    EXPECT_TRUE(browser_.UserNavigate(kNewEntry, std::string("title=dropped")));
    EXPECT_TRUE(form_.SaveWaiting());
    form_.GiveUpWaitingSaves();
    EXPECT_FALSE(form_.SaveWaiting());
    EXPECT_EQ(host_.statuses, (std::vector<std::string>{kWaitingText, kGaveUpText}));
  }
  host_.RunLaterWork();
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(browser_.ProgramNavigations().empty());
  EXPECT_TRUE(host_.exceptions.empty());
}

// Route 1 under a lock keeps the navigation waiting until the start page is
// complete: the browser loads it only then, listed, or with the busy page
// once the lock outlasts the wait.
TEST_F(RouterTest, StartPageUnderALockIsLoadedOnlyWhenWritten) {
  folder_.Exec("insert into mcnt values (1, '" + Hex("kept") +
               "', '', '', '2000/01/01 00:00:00', '')");
  for (const bool lock_goes : {true, false}) {
    SCOPED_TRACE(lock_goes ? "the lock goes" : "the lock stays");
    Reset();
    host_.statuses.clear();
    form_.SetLockWait(std::chrono::milliseconds(lock_goes ? 5000 : 300));
    auto lock = std::make_unique<testing::ExclusiveLock>(folder_.dir() + "kelvanis.db");
    EXPECT_FALSE(browser_.UserNavigate(form_.HomePageUrl()));
    ASSERT_EQ(browser_.navigations().size(), 1u);
    EXPECT_TRUE(browser_.navigations()[0].waiting);
    EXPECT_EQ(browser_.ShownUrl(), "");
    EXPECT_FALSE(HomePageWritten());
    EXPECT_EQ(host_.statuses, std::vector<std::string>{kWaitingText});
    EXPECT_FALSE(form_.SaveWaiting());  // no save: closing need not ask

    if (lock_goes) lock.reset();
    for (int i = 0; i < 50 && host_.RunLaterWork(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kStoreRetryMs));
    }
    EXPECT_FALSE(browser_.navigations()[0].waiting);
    EXPECT_FALSE(browser_.navigations()[0].cancelled);
    EXPECT_EQ(browser_.ShownUrl(), form_.HomePageUrl());
    ASSERT_EQ(host_.statuses.size(), 2u);
    if (lock_goes) {
      EXPECT_THAT(HomePage(), HasSubstr("value=\"kept\""));
      EXPECT_EQ(host_.statuses[1], "全 1 件");
    } else {
      EXPECT_THAT(HomePage(), HasSubstr("もう一度お試しください"));
      EXPECT_THAT(host_.statuses[1], HasSubstr("一覧を表示できません"));
    }
  }
  EXPECT_TRUE(host_.exceptions.empty());
}

// A start page that waits for a lock and then cannot be written ends the
// waiting navigation with the page that says why.
TEST_F(RouterTest, StartPageThatWaitedAndCannotBeWrittenShowsWhy) {
  host_.statuses.clear();
  {
    testing::ExclusiveLock lock(folder_.dir() + "kelvanis.db");
    EXPECT_FALSE(browser_.UserNavigate(form_.HomePageUrl()));
    ASSERT_TRUE(browser_.navigations()[0].waiting);
    folder_.BlockPageFolder();
    EXPECT_TRUE(host_.RunLaterWork());
    EXPECT_FALSE(host_.RunLaterWork());  // done waiting
  }
  folder_.RestorePageFolder();
  EXPECT_FALSE(browser_.navigations()[0].waiting);
  EXPECT_TRUE(browser_.navigations()[0].cancelled);
  ASSERT_EQ(host_.error_pages.size(), 1u);
  EXPECT_THAT(host_.error_pages[0].html, HasSubstr(folder_.dir() + "page がありません"));
  EXPECT_EQ(host_.statuses.back(), "スタートページを書き込めませんでした");
  EXPECT_TRUE(host_.exceptions.empty());
}

// A window that works in the background writes the start page beside its
// event loop: the navigation waits until the page is complete, also through
// a lock. A page that replaces it meanwhile stays on show, without the start
// page's count, the write given up (or done whole if it ended first), and
// of two start pages in a row the later one is written last and shown.
TEST_F(RouterTest, StartPageWrittenInTheBackgroundIsLoadedOnlyWhenComplete) {
  std::string rows;
  for (int id = 1; id <= 500; ++id) {
    rows += std::string(rows.empty() ? "" : ",") + "(" + std::to_string(id) + ", '" +
            Hex(id == 1 ? "first" : "entry") + "', '', '" + Hex(id == 1 ? "one" : "") +
            "', '2000/01/01 00:00:00', '')";
  }
  folder_.Exec("insert into mcnt values " + rows);
  form_.SetWorkInBackground(true);
  const std::string other = "kelvanis://site/py/p/search.py";
  const std::string search = form_.HomePageUrl() + "?com=search&key=one";
  struct Case {
    const char* name;
    bool locked;       // by another program until the window says it waits
    std::string next;  // where the user goes while the page waits; "" nowhere
    std::string shown;
    const char* page_has;  // nullptr: no page written
    std::vector<std::string> statuses;
    bool may_stop = false;  // page_has, or no page when stopped in time
  };
  const Case cases[] = {
      {"alone", false, "", form_.HomePageUrl(), "<html>", {"全 500 件"}},
      {"locked", true, "", form_.HomePageUrl(), "<html>", {kWaitingText, "全 500 件"}},
      {"left", false, other, other, "<html>", {}, true},
      // Not tried again once replaced: no page that nobody sees is written.
      {"locked and left", true, other, other, nullptr, {kWaitingText}},
      {"searched", false, search, search, "value=\"one\"", {"「one」：1 件"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    host_.statuses.clear();
    auto lock = c.locked ? std::make_unique<testing::ExclusiveLock>(folder_.dir() + "kelvanis.db")
                         : nullptr;
    EXPECT_FALSE(browser_.UserNavigate(form_.HomePageUrl()));
    ASSERT_TRUE(browser_.navigations()[0].waiting);
    // The user goes on at once, or under a lock once the window waits.
    bool gone_on = c.next.empty();
    if (!c.locked && !gone_on) gone_on = !browser_.UserNavigate(c.next);
    for (int i = 0; i < 2000 && host_.RunLaterWork(); ++i) {
      if (!host_.statuses.empty() && !gone_on) {
        gone_on = !browser_.UserNavigate(c.next);
      } else if (!host_.statuses.empty()) {
        lock.reset();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kBackgroundPollMs));
    }
    EXPECT_FALSE(browser_.navigations()[0].waiting);
    EXPECT_EQ(browser_.navigations()[0].cancelled, !c.next.empty());
    EXPECT_EQ(browser_.ShownUrl(), c.shown);
    // Written whole, by the last writer.
    if (c.page_has && (!c.may_stop || HomePageWritten())) {
      EXPECT_THAT(HomePage(), HasSubstr(c.page_has));
      EXPECT_THAT(HomePage(), HasSubstr("</html>"));
    } else {
      EXPECT_FALSE(HomePageWritten());
    }
    EXPECT_EQ(host_.statuses, c.statuses);
  }
  EXPECT_TRUE(host_.exceptions.empty());
}

// A start page replaced while it is written in the background is given up
// as soon as the window sees that: the old page stays as it was, with no
// file left of the write, and the status bar and the page that replaced it
// say nothing of it.
TEST_F(RouterTest, StartPageReplacedWhileWrittenInTheBackgroundIsGivenUp) {
  // Long enough to write that the window sees the replacement first.
  folder_.Exec(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 30000) "
      "insert into mcnt select i, '" +
      Hex("an entry with a title") + "', '" + Hex("its description, a little longer") + "', '" +
      Hex("keyword") + "', '2000/01/01 00:00:00', '' from n");
  testing::WriteFile(folder_.home_page(), "previous page");
  form_.SetWorkInBackground(true);
  host_.statuses.clear();
  const std::string other = "kelvanis://site/py/p/search.py";

  EXPECT_FALSE(browser_.UserNavigate(form_.HomePageUrl()));
  ASSERT_TRUE(browser_.navigations()[0].waiting);
  EXPECT_FALSE(browser_.UserNavigate(other));
  for (int i = 0; i < 2000 && host_.RunLaterWork(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kBackgroundPollMs));
  }
  EXPECT_FALSE(browser_.navigations()[0].waiting);
  EXPECT_TRUE(browser_.navigations()[0].cancelled);
  EXPECT_EQ(browser_.ShownUrl(), other);
  EXPECT_EQ(HomePage(), "previous page");
  std::vector<std::string> page_files;  // the page and any file a write left
  for (const auto& entry : std::filesystem::directory_iterator(folder_.dir() + "page")) {
    const std::string name = entry.path().filename().string();
    if (name.find("home") != std::string::npos) page_files.push_back(name);
  }
  EXPECT_EQ(page_files, std::vector<std::string>{"home.html"});
  EXPECT_TRUE(host_.statuses.empty());
  EXPECT_TRUE(host_.error_pages.empty());
  EXPECT_TRUE(host_.exceptions.empty());
}

// A database that cannot be read whole is never listed, empty or in part:
// the start page stays as it was, the window shows which file, what SQLite
// said and what to do, and the status bar says the same. Nothing is written.
TEST_F(RouterTest, DamagedDatabaseShowsAnErrorPageInsteadOfAList) {
  const std::string db = folder_.dir() + "kelvanis.db";
  testing::WriteFile(folder_.home_page(), "previous page");
  std::filesystem::remove(db);
  testing::WriteFile(db, std::string(8192, 'x'));
  host_.statuses.clear();

  EXPECT_TRUE(browser_.UserNavigate(form_.HomePageUrl()));
  ASSERT_EQ(host_.error_pages.size(), 1u);
  EXPECT_EQ(host_.error_pages[0].url, form_.HomePageUrl());
  const std::string& html = host_.error_pages[0].html;
  EXPECT_THAT(html, HasSubstr("データベースを使えません"));
  EXPECT_THAT(html, HasSubstr(db + " が壊れているか"));
  EXPECT_THAT(html, HasSubstr("詳細：file is not a database"));
  // The steps in an order that works.
  const size_t close = html.find("プログラムを閉じて");
  const size_t move = html.find("別の場所へ移して");
  const size_t init = html.find("kelvanis-db init");
  const size_t import = html.find("kelvanis-db import");
  EXPECT_LT(close, move);
  EXPECT_LT(move, init);
  EXPECT_LT(init, import);
  EXPECT_NE(import, std::string::npos);
  ASSERT_EQ(host_.statuses.size(), 1u);
  EXPECT_THAT(host_.statuses[0], HasSubstr("データベース kelvanis.db が壊れています"));
  EXPECT_THAT(host_.statuses[0], HasSubstr("file is not a database"));
  EXPECT_THAT(host_.statuses[0], HasSubstr("kelvanis-db init"));
  EXPECT_EQ(HomePage(), "previous page");

  // A save is refused for the same reason and changes nothing.
  EXPECT_TRUE(browser_.UserNavigate(kNewEntry, std::string("title=x")));
  EXPECT_THAT(host_.statuses.back(),
              HasSubstr("保存できませんでした：データベース kelvanis.db が壊れています"));
  EXPECT_EQ(ReadFile(db), std::string(8192, 'x'));
  EXPECT_TRUE(host_.exceptions.empty());
}

// A start page that cannot be written is replaced by a page that says why
// and what to do, in place of the page's address; the navigation stops.
TEST_F(RouterTest, UnwritablePageFolderShowsAnErrorPage) {
  folder_.BlockPageFolder();

  EXPECT_TRUE(browser_.UserNavigate(form_.HomePageUrl() + "?com=search&key=a"));
  ASSERT_EQ(host_.error_pages.size(), 1u);
  EXPECT_EQ(host_.error_pages[0].url, form_.HomePageUrl() + "?com=search&key=a");
  EXPECT_THAT(host_.error_pages[0].html, HasSubstr("スタートページを表示できません"));
  EXPECT_THAT(host_.error_pages[0].html, HasSubstr(folder_.dir() + "page がありません"));
  EXPECT_THAT(host_.error_pages[0].html,
              HasSubstr("詳細：ファイル " + folder_.home_page() + " を作成できません"));
  EXPECT_EQ(host_.statuses.back(), "スタートページを書き込めませんでした");
  EXPECT_TRUE(host_.exceptions.empty());

  // A deletion still happens and its outer navigation is still cancelled;
  // the start page that follows it is the error page.
  folder_.Exec("insert into mcnt values (1, '" + Hex("x") +
               "', '', '', '2000/01/01 00:00:00', '')");
  EXPECT_TRUE(browser_.UserNavigate(kDeleteEntry, std::string("id=1")));
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(host_.error_pages.size(), 2u);
  EXPECT_EQ(host_.statuses.back(), "削除しました：「x」　スタートページを書き込めませんでした");

  // The next event is handled as usual.
  folder_.RestorePageFolder();
  EXPECT_FALSE(browser_.UserNavigate(form_.HomePageUrl()));
  EXPECT_TRUE(HomePageWritten());
  EXPECT_EQ(host_.error_pages.size(), 2u);
  EXPECT_TRUE(host_.exceptions.empty());
}

// Each operation and each start page leave one line in the status bar; a
// failure says why and is never reported as done.
TEST_F(RouterTest, StatusLineSaysWhatEachOperationDid) {
  const auto post = [&](const char* url, const std::string& body) {
    host_.statuses.clear();
    EXPECT_TRUE(browser_.UserNavigate(url, body));
    return host_.statuses;
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(post(kNewEntry, "title=%E6%9D%B1%E4%BA%AC&desc=&keywd=a&rout="),
            Lines{"登録しました（番号 1）"});
  EXPECT_EQ(post(kNewEntry, "title=two&desc=&keywd=b&rout="), Lines{"登録しました（番号 2）"});
  EXPECT_EQ(post(kEditEntry, "id=1&title=%E6%9D%B1&desc=&keywd=a+b&rout="), Lines{"更新しました"});
  EXPECT_EQ(post(kEditEntry, "id=9&title=x"),
            Lines{"保存できませんでした：この番号の項目はありません"});
  EXPECT_EQ(post(kEditEntry, "id=1;drop&title=x"),
            Lines{"保存できませんでした：項目の番号が正しくありません"});

  host_.statuses.clear();
  browser_.UserNavigate(form_.HomePageUrl() + "?com=search&key=b");
  browser_.UserNavigate(form_.HomePageUrl());
  EXPECT_EQ(host_.statuses, (Lines{"「b」：2 件", "全 2 件"}));

  // The delete's line stays in front of the start page's that follows it.
  EXPECT_EQ(post(kDeleteEntry, "id=1"),
            (Lines{"削除しました：「東」", "削除しました：「東」　全 1 件"}));
  EXPECT_EQ(post(kDeleteEntry, "id=1"),
            (Lines{"削除できませんでした：この番号の項目はありません",
                   "削除できませんでした：この番号の項目はありません　全 1 件"}));

  // A database that refuses every change.
  for (const char* change : {"insert", "update", "delete"}) {
    folder_.Exec(std::string("create trigger refuse_") + change + " before " + change +
                 " on mcnt begin select raise(abort, 'refused'); end");
  }
  // The line names what the database said.
  const std::string not_written = "データベースの処理に失敗しました（refused）";
  EXPECT_EQ(post(kNewEntry, "title=x"), Lines{"保存できませんでした：" + not_written});
  // The same line again right away is not pushed again (the bar shows it
  // already); after another line it is.
  EXPECT_EQ(post(kEditEntry, "id=2&title=y"), Lines{});
  browser_.UserNavigate(form_.HomePageUrl());
  EXPECT_EQ(post(kEditEntry, "id=2&title=y"), Lines{"保存できませんでした：" + not_written});
  EXPECT_EQ(post(kDeleteEntry, "id=2").front(), "削除できませんでした：" + not_written);
  EXPECT_EQ(Rows().size(), 1u);

  std::filesystem::remove(folder_.dir() + "kelvanis.db");
  EXPECT_EQ(post(kNewEntry, "title=x"),
            Lines{"保存できませんでした：データベース kelvanis.db がありません"});
  EXPECT_TRUE(host_.exceptions.empty());
}

// Only the program, the user's gesture and the program's own pages drive
// the start page. A page's script or a frame's own load (WebKit tells no
// frame for it, so also one inside a page of the local service) is
// cancelled at once: no page written, no words in the status bar, no
// navigation started.
TEST_F(RouterTest, OnlyTheProgramTheUserAndItsOwnPagesDriveTheStartPage) {
  const std::string home = SjisToUtf8(form_.HomePageUrl());
  struct Case {
    const char* name;
    NavigationSource source;
    bool drives;
  };
  NavigationSource start_page_reload{false, false, home, false, false};
  start_page_reload.reloads_page = true;
  NavigationSource evil_reload{false, false, "http://evil.test/home.html?x", false, false};
  evil_reload.reloads_page = true;
  NavigationSource history{false, false, "http://evil.test/page.html", false, false};
  history.history = true;
  const Case cases[] = {
      {"the program", testing::kProgram, true},
      {"the user's click in the top-level page", testing::kUserClick, true},
      {"the user's click in another site's frame",
       {true, false, "http://evil.test/page.html", false, true},
       true},
      {"a link a service page reported",
       {false, true, "kelvanis://site/py/p/new.py", false, true},
       true},
      {"the start page reloading itself", start_page_reload, true},
      {"another site's script", testing::kPageScript, false},
      {"a frame's own load in a service page",
       {false, false, "kelvanis://site/py/p/view.py", false, false},
       false},
      {"a frame's own load in the start page", {false, false, home, false, false}, false},
      {"another site's frame, reported",
       {false, false, "http://evil.test/a.html", false, true},
       false},
      {"another site's page reloading itself", evil_reload, false},
  };
  // Back and forward: to the start page itself, whatever page it leaves;
  // never to another address that names it.
  Reset();
  EXPECT_FALSE(
      browser_.UserNavigate(form_.HomePageUrl() + "?com=search&key=x", std::nullopt, history));
  EXPECT_TRUE(HomePageWritten());
  Reset();
  EXPECT_TRUE(browser_.UserNavigate("http://evil.test/home.html?key=x", std::nullopt, history));
  EXPECT_FALSE(HomePageWritten());
  EXPECT_TRUE(browser_.UserNavigate("http://evil.test/homep.html?key=x", std::nullopt, history));
  EXPECT_EQ(browser_.ShownUrl(), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& url : {form_.HomePageUrl() + "?com=search&key=x",
                                   std::string("http://evil.test/home.html?key=x")}) {
      Reset();
      host_.statuses.clear();
      EXPECT_EQ(browser_.UserNavigate(url, std::nullopt, c.source), !c.drives);
      EXPECT_EQ(HomePageWritten(), c.drives);
      EXPECT_TRUE(c.drives || host_.statuses.empty());
    }
    Reset();
    EXPECT_TRUE(browser_.UserNavigate("http://evil.test/homep.html?key=a", std::nullopt, c.source));
    EXPECT_EQ(browser_.ShownUrl(), c.drives ? form_.HomePageUrl() + "?com=search&key=a" : "");
  }
  EXPECT_TRUE(host_.exceptions.empty());
}

// The user's start page, waiting for its page beside the event loop, is
// not replaced by a page's navigations to the start page meanwhile (one
// every 20 ms from an iframe): they are cancelled at once, write nothing,
// and the user's page is loaded, listed with the user's key.
TEST_F(RouterTest, APageCannotReplaceTheUsersStartPage) {
  folder_.Exec("insert into mcnt values (1, '" + Hex("kept") + "', '', '" + Hex("mine") +
               "', '2000/01/01 00:00:00', '')");
  form_.SetWorkInBackground(true);
  host_.statuses.clear();
  const std::string mine = form_.HomePageUrl() + "?com=search&key=mine";
  EXPECT_FALSE(browser_.UserNavigate(mine, std::nullopt, testing::kProgram));
  ASSERT_TRUE(browser_.navigations()[0].waiting);
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(browser_.UserNavigate(
        "http://127.0.0.1:1/home.html?com=search&key=SPAM" + std::to_string(i), std::nullopt,
        testing::kPageScript));
  }
  for (int i = 0; i < 2000 && host_.RunLaterWork(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kBackgroundPollMs));
  }
  EXPECT_FALSE(browser_.navigations()[0].waiting);
  EXPECT_FALSE(browser_.navigations()[0].cancelled);
  EXPECT_EQ(browser_.ShownUrl(), mine);
  EXPECT_THAT(HomePage(), HasSubstr("value=\"mine\""));
  EXPECT_THAT(HomePage(), Not(HasSubstr("SPAM")));
  EXPECT_EQ(host_.statuses, std::vector<std::string>{"「mine」：1 件"});
  EXPECT_TRUE(host_.exceptions.empty());
}

// What the window's work raises leaves a navigation to the scripts that
// change the collection cancelled, never let through to the service.
TEST(RouterFailureTest, AnExceptionLeavesTheScriptRoutesCancelled) {
  class ThrowingWindow : public NavigationWindow {
   public:
    const std::string& AppDir() const override { return text_; }
    const std::string& SiteUrl() const override { return site_; }
    const std::string& HomePageUrl() const override { return text_; }
    Browser& NavigationBrowser() override { return browser_; }
    void AddEntry(const std::string&, std::function<void(int, const Status&)>) override {
      throw std::runtime_error("add");
    }
    void EditEntry(const std::string&, std::function<void(const Status&)>) override {
      throw std::runtime_error("edit");
    }
    void DeleteEntry(const std::string&, std::function<void(const Status&)>) override {
      throw std::runtime_error("delete");
    }
    void ShowPageWriteError(const std::string&, const Status&) override {}
    int PostToViewer(const std::string&) override { return 1; }
    void H1Click() override {}
    void OpenOutside(const std::string&) override {}
    std::time_t Now() const override { return kNow; }
    void ShowStatus(const std::string&) override {}
    void ShowErrorPage(const std::string&, const std::string&) override {}

   private:
    std::string text_ = "/nonexistent/";
    std::string site_ = kSite;
    FakeBrowser browser_;
  };
  ThrowingWindow window;
  for (const char* url : {kNewEntry, kEditEntry, kDeleteEntry}) {
    SCOPED_TRACE(url);
    bool cancel = false;
    EXPECT_THROW(
        RouteNavigation(window, url, std::string("id=1&title=x"), testing::kUserClick, cancel),
        std::runtime_error);
    EXPECT_TRUE(cancel);
  }
}

}  // namespace
}  // namespace kelvanis
