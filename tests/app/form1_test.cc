// The window's logic: start-up, settings, the home and official-site menu
// items and exit, on the test browser and a recording host.
#include "app/form1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "codec/form.h"
#include "codec/sjis.h"
#include "pages/html.h"
#include "tests/support/fake_browser.h"
#include "tests/support/installed_tree.h"
#include "tests/support/program_folder.h"
#include "tests/support/recording_host.h"

namespace kelvanis {
namespace {

using testing::FakeBrowser;
using testing::FileExists;
using ::testing::HasSubstr;
using testing::Navigation;
using ::testing::Not;
using testing::ProgramFolder;
using testing::ReadFile;
using testing::RecordingHost;
using testing::WriteFile;

TEST(FormShowTest, ReadsTheSettingsAndShowsTheStartPage) {
  struct Case {
    const char* name;
    std::optional<std::string> ini;
    std::string site_url;
  };
  const Case cases[] = {
      {"no home_url", std::nullopt, ""},
      {"plain", "[common]\nhome_url=http://a.example/\n", "http://a.example/"},
      {"windows style",
       "\xEF\xBB\xBF; written by hand\r\n# another comment\r\n\r\n[Common]\r\n"
       "  Home_URL = http://b.example/p/  \r\n",
       "http://b.example/p/"},
      {"other section only", "[other]\nhome_url=http://c.example/\n[common]\nkey=x\n", ""},
      {"UTF-8 value", "[common]\nhome_url=http://\xE4\xBE\x8B.jp/\n",
       "http://\x97\xE1.jp/"},  // 例 held in Shift_JIS
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder folder;
    if (c.ini) WriteFile(folder.dir() + "kelvanis.ini", *c.ini);
    FakeBrowser browser;
    RecordingHost host(folder.exe());
    TForm1 form(browser, host);
    form.FormCreate();
    form.FormShow();

    EXPECT_EQ(form.AppDir(), folder.dir());
    EXPECT_EQ(form.SiteUrl(), c.site_url);
    EXPECT_EQ(form.HomePageUrl(), "file://" + folder.dir() + "page/home.html");
    ASSERT_EQ(browser.navigations().size(), 1u);
    const Navigation& shown = browser.navigations()[0];
    EXPECT_EQ(shown.url, form.HomePageUrl());
    EXPECT_FALSE(shown.body.has_value());
    EXPECT_FALSE(shown.cancelled);
    // The start page was written on the way, linking to the site.
    EXPECT_THAT(ReadFile(folder.home_page()),
                HasSubstr("action=\"" + SjisToUtf8(c.site_url) + "py/p/view.py\""));
    EXPECT_TRUE(host.exceptions.empty());
  }
}

TEST(FormShowTest, HomePageUrlIsAValidFileUrlOfAnyFolder) {
  struct Case {
    std::string folder;
    std::string in_url;
  };
  const Case cases[] = {
      {"with space", "with%20space"},
      {"a#b", "a%23b"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "%E6%97%A5%E6%9C%AC"},  // 日本
      {"back\\slash", "back%5Cslash"},
      {"50%?x", "50%25%3Fx"},
      {"new_entry.py", "new_entry.py"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ProgramFolder folder(c.folder);
    FakeBrowser browser;
    RecordingHost host(folder.exe());
    TForm1 form(browser, host);
    form.FormShow();

    const std::string expected = "file://" + folder.root() + c.in_url + "/page/home.html";
    EXPECT_EQ(form.HomePageUrl(), expected);
    // Decoding the URL gives the page's path back, and the page is there.
    EXPECT_EQ("file://" + DecodeFormText(expected.substr(7)), "file://" + folder.home_page());
    ASSERT_EQ(browser.navigations().size(), 1u);
    EXPECT_EQ(browser.navigations()[0].url, expected);
    EXPECT_FALSE(browser.navigations()[0].cancelled);
    EXPECT_TRUE(FileExists(folder.home_page()));
    EXPECT_TRUE(host.exceptions.empty());
  }
}

// An installed program keeps its data in the user's folder, which the
// first start makes; the start page is written and shown from there.
TEST(FormShowTest, InstalledProgramUsesTheUsersDataFolder) {
  ProgramFolder temp;
  testing::InstalledTree tree(temp.root());
  FakeBrowser browser;
  RecordingHost host(tree.bin() + "kelvanis");
  TForm1 form(browser, host);
  form.FormShow();

  EXPECT_EQ(form.AppDir(), tree.data());
  EXPECT_EQ(form.SiteUrl(), "kelvanis://site/");
  EXPECT_EQ(form.HomePageUrl(), "file://" + tree.data() + "page/home.html");
  ASSERT_EQ(browser.navigations().size(), 1u);
  EXPECT_TRUE(FileExists(tree.data() + "page/home.html"));
  EXPECT_TRUE(FileExists(tree.data() + "kelvanis.db"));
  EXPECT_TRUE(host.exceptions.empty());
}

// A data folder that cannot be made is reported once, with its path, and no
// start page is shown; FAppDir still names that folder, so later menu
// choices fail there too and never write anywhere else.
TEST(FormShowTest, DataFolderThatCannotBeMadeIsReportedOnce) {
  ProgramFolder temp;
  testing::InstalledTree tree(temp.root());
  WriteFile(temp.root() + "file", "");
  tree.data_home().Set(temp.root() + "file/data");
  FakeBrowser browser;
  RecordingHost host(tree.bin() + "kelvanis");
  TForm1 form(browser, host);
  form.FormShow();

  ASSERT_EQ(host.exceptions.size(), 1u);
  EXPECT_THAT(host.exceptions[0], HasSubstr(temp.root() + "file"));
  EXPECT_THAT(host.exceptions[0], HasSubstr("を作成できません"));
  EXPECT_TRUE(browser.navigations().empty());
  EXPECT_EQ(form.AppDir(), temp.root() + "file/data/kelvanis/");
}

TEST(H1ClickTest, EveryClickShowsTheSameStartPage) {
  ProgramFolder folder;
  FakeBrowser browser;
  RecordingHost host(folder.exe());
  TForm1 form(browser, host);
  form.FormShow();
  std::filesystem::remove(folder.home_page());
  form.H1Click();
  form.H1Click();
  ASSERT_EQ(browser.navigations().size(), 3u);
  for (const Navigation& navigation : browser.navigations()) {
    EXPECT_EQ(navigation.url, form.HomePageUrl());
  }
  EXPECT_TRUE(FileExists(folder.home_page()));
}

TEST(Exit1ClickTest, ClosesTheWindow) {
  FakeBrowser browser;
  RecordingHost host("/opt/kelvanis/kelvanis");
  TForm1 form(browser, host);
  form.Exit1Click();
  EXPECT_EQ(host.close_count, 1);
  EXPECT_TRUE(browser.navigations().empty());
  EXPECT_TRUE(host.exceptions.empty());
}

TEST(TForm1Test, LetsGoOfTheBrowserWhenDestroyed) {
  ProgramFolder folder;
  FakeBrowser browser;
  RecordingHost host(folder.exe());
  {
    TForm1 form(browser, host);
    form.FormShow();
  }
  browser.Clear();
  EXPECT_FALSE(browser.UserNavigate("kelvanis://site/homep.html?key=x"));
  EXPECT_EQ(browser.navigations().size(), 1u);
}

// Sets PATH for the life of the object.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& path) {
    const char* old = std::getenv("PATH");
    if (old) old_ = old;
    setenv("PATH", path.c_str(), 1);
  }
  ~ScopedPath() {
    if (old_) {
      setenv("PATH", old_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

 private:
  std::optional<std::string> old_;
};

// A site URL that breaks a page when it is not escaped.
const char kSite[] = "http://site.example/?a=1&b=\"2\"";

class N1ClickTest : public ::testing::Test {
 protected:
  N1ClickTest() : folder_("prog dir \"q\" 's"), host_(folder_.exe()), form_(browser_, host_) {
    WriteFile(folder_.dir() + "kelvanis.ini", std::string("[common]\nhome_url=") + kSite + "\n");
    form_.FormShow();
    browser_.Clear();
    bin_ = folder_.root() + "bin/";
    std::filesystem::create_directories(bin_);
  }

  // An executable program `name` in bin_, for the opener to find; the host
  // records what it is asked to start (the desktop tests really start one).
  std::string FakeProgram(const std::string& name) {
    const std::string path = bin_ + name;
    WriteFile(path, "#!/bin/sh\n");
    EXPECT_EQ(chmod(path.c_str(), 0755), 0);
    return path;
  }

  std::string JumpPage() const { return folder_.dir() + "page/jump.html"; }

  ProgramFolder folder_;
  FakeBrowser browser_;
  RecordingHost host_;
  TForm1 form_;
  std::string bin_;
};

TEST_F(N1ClickTest, OpensTheJumpPageWithXdgOpen) {
  const std::string program = FakeProgram("xdg-open");
  FakeProgram("x-www-browser");
  ScopedPath path(bin_ + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));

  form_.N1Click();

  ASSERT_EQ(host_.started.size(), 1u);
  EXPECT_EQ(host_.started[0], (std::vector<std::string>{program, JumpPage()}));
  const std::string page = ReadFile(JumpPage());
  EXPECT_THAT(page, HasSubstr("url=" + HtmlEscape(kSite) + "\">\r\n"));
  EXPECT_THAT(page, Not(HasSubstr("\"2\"")));
  EXPECT_TRUE(host_.exceptions.empty());
  EXPECT_TRUE(browser_.navigations().empty());
}

TEST_F(N1ClickTest, FallsBackToTheOtherOpeners) {
  {
    const std::string program = FakeProgram("x-www-browser");
    FakeProgram("sensible-browser");
    ScopedPath path(bin_);
    form_.N1Click();
    ASSERT_EQ(host_.started.size(), 1u);
    EXPECT_EQ(host_.started[0], (std::vector<std::string>{program, JumpPage()}));
  }
  {
    std::filesystem::remove(bin_ + "x-www-browser");
    ScopedPath path(bin_);
    form_.N1Click();
    ASSERT_EQ(host_.started.size(), 2u);
    EXPECT_EQ(host_.started[1], (std::vector<std::string>{bin_ + "sensible-browser", JumpPage()}));
  }
  EXPECT_TRUE(host_.exceptions.empty());
}

TEST_F(N1ClickTest, SaysSoWhenNoOpenerExists) {
  ScopedPath path(bin_);
  form_.N1Click();
  EXPECT_TRUE(host_.started.empty());
  ASSERT_EQ(host_.exceptions.size(), 1u);
  EXPECT_THAT(host_.exceptions[0], HasSubstr("xdg-open"));
  EXPECT_TRUE(FileExists(JumpPage()));
}

TEST_F(N1ClickTest, UnwritablePageIsReportedAndStartsNothing) {
  FakeProgram("xdg-open");
  ScopedPath path(bin_);
  folder_.BlockPageFolder();
  form_.N1Click();
  EXPECT_TRUE(host_.started.empty());
  EXPECT_EQ(host_.exceptions,
            std::vector<std::string>{"ファイル " + JumpPage() +
                                     " を作成できません: " + std::strerror(ENOTDIR)});
}

// A start that fails, or an opener that ends with an error, is told in one
// dialog; an opener that ends well is not.
TEST_F(N1ClickTest, FailedOpenerIsReportedOnce) {
  FakeProgram("xdg-open");
  ScopedPath path(bin_);
  host_.start_result = false;
  form_.N1Click();
  EXPECT_EQ(host_.started.size(), 1u);
  ASSERT_EQ(host_.exceptions.size(), 1u);
  EXPECT_THAT(host_.exceptions[0], HasSubstr(bin_ + "xdg-open を起動できません"));

  host_.start_result = true;
  const struct {
    int status;
    const char* says;
  } ends[] = {{0, nullptr},
              {4, "xdg-open がエラー（終了コード 4）で終わりました"},
              {-1, "xdg-open が異常終了しました"}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end.status);
    host_.exceptions.clear();
    form_.N1Click();
    host_.exit_callbacks.back()(end.status);
    if (end.says) {
      ASSERT_EQ(host_.exceptions.size(), 1u);
      EXPECT_THAT(host_.exceptions[0],
                  HasSubstr(std::string("公式ホームページを開けませんでした：") + end.says));
    } else {
      EXPECT_TRUE(host_.exceptions.empty());
    }
  }
}

// Only an http(s) site goes to an outside program; for any other home_url
// the window shows the local service's page about the site's address, and
// nothing is written or started.
TEST_F(N1ClickTest, SiteThatIsNoWebSiteIsNeverHandedOut) {
  FakeProgram("xdg-open");
  ScopedPath path(bin_);
  const struct {
    const char* url;
    bool web;
  } cases[] = {
      {"kelvanis://site/", false},    {"", false},         {"file:///etc/passwd", false},
      {"javascript:alert(1)", false}, {"http:/x", false},  {"http://", false},
      {"ftp://example.jp/", false},   {"http://a/", true}, {"HTTPS://Example.jp/k/", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    WriteFile(folder_.dir() + "kelvanis.ini", std::string("[common]\nhome_url=") + c.url + "\n");
    std::filesystem::remove(JumpPage());
    host_.started.clear();
    host_.exceptions.clear();
    form_.FormShow();
    browser_.Clear();
    form_.N1Click();
    EXPECT_EQ(host_.started.size(), c.web ? 1u : 0u);
    EXPECT_EQ(FileExists(JumpPage()), c.web);
    if (c.web) {
      EXPECT_TRUE(host_.exceptions.empty());
      continue;
    }
    EXPECT_TRUE(host_.exceptions.empty());
    ASSERT_EQ(browser_.ProgramNavigations().size(), 1u);
    EXPECT_EQ(browser_.ProgramNavigations()[0].url, "kelvanis://site/about.html");
  }
}

// A link to a web address that the user follows on a page of the local
// service (an entry's route on the viewer) goes to the desktop's browser
// through the same redirect page and opener as the site, before the route
// table: the names of the service's scripts in it are no routes, and the
// window neither loads it nor changes anything. Other schemes and other
// sources go on as before.
TEST_F(N1ClickTest, RouteLinksToWebAddressesOpenOutsideBeforeTheRouteTable) {
  const std::string program = FakeProgram("xdg-open");
  ScopedPath path(bin_);
  const NavigationSource viewer_click{true, true, "kelvanis://site/py/p/view.py?id=1", false, true};
  NavigationSource no_gesture = viewer_click;
  no_gesture.user_gesture = false;
  NavigationSource in_frame = viewer_click;
  in_frame.main_frame = false;
  NavigationSource start_page = viewer_click;
  start_page.page_url = form_.HomePageUrl();
  NavigationSource other_site = viewer_click;
  other_site.page_url = "https://other.example/page.html";
  const struct {
    const char* url;
    NavigationSource source;
    bool outside;
  } cases[] = {
      {"https://example.jp/kelvanis/home.html?key=x", viewer_click, true},
      {"HTTP://example.jp/py/new_entry.py", viewer_click, true},
      {"http://example.jp/edit_delep.py?id=1", viewer_click, true},
      {"ftp://example.jp/home.html", viewer_click, false},
      {"file:///tmp/home.html", viewer_click, false},
      {"http://example.jp/home.html", no_gesture, false},
      {"http://example.jp/home.html", in_frame, false},
      {"http://example.jp/home.html", start_page, false},
      {"http://example.jp/home.html", other_site, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    host_.started.clear();
    host_.exceptions.clear();
    browser_.Clear();
    std::filesystem::remove(JumpPage());
    std::filesystem::remove(folder_.home_page());
    const bool cancelled = browser_.UserNavigate(c.url, std::nullopt, c.source);
    EXPECT_EQ(host_.started.size(), c.outside ? 1u : 0u);
    EXPECT_TRUE(host_.exceptions.empty());
    if (!c.outside) {
      // The route table decides as ever: here route 1 writes the start page.
      EXPECT_EQ(FileExists(folder_.home_page()),
                std::string(c.url).find("home.html") != std::string::npos);
      continue;
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(host_.started[0], (std::vector<std::string>{program, JumpPage()}));
    EXPECT_THAT(ReadFile(JumpPage()), HasSubstr(std::string("url=") + c.url + "\">\r\n"));
    EXPECT_EQ(browser_.navigations().size(), 1u);  // nothing else was loaded
    EXPECT_FALSE(FileExists(folder_.home_page()));
  }
  EXPECT_EQ(folder_.Query("select count(*) from mcnt"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace kelvanis
