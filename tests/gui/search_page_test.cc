// The search page in the real window, driven by real key events (xdotool):
// Ctrl+K opens it, a reading typed into its box finds the entry, Enter opens
// the entry's viewer; entries that kelvanis-db adds or deletes while the
// window is open are found or gone at the next keystroke.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/gui/gui_support.h"
#include "tests/gui/window_fixture.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using gui_test::EvalJs;
using gui_test::RunUntil;

class SearchPageTest : public gui_test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    if (HasFatalFailure()) return;
    // 東京タワー (newest), 大阪城, and an older entry with 東京 in its description only.
    ASSERT_EQ("1", Tool({"add", "title=%E5%A4%A7%E9%98%AA%E5%9F%8E&desc=&keywd=&rout="}));
    ASSERT_EQ("2", Tool({"add",
                         "title=%E6%97%85%E3%81%AE%E3%83%A1%E3%83%A2&desc=%E6%9D%B1%E4%BA%AC"
                         "%E3%81%A7%E9%A3%9F%E3%81%B9%E3%81%9F&keywd=&rout="}));
    ASSERT_EQ("3", Tool({"add",
                         "title=%E6%9D%B1%E4%BA%AC%E3%82%BF%E3%83%AF%E3%83%BC&desc=%E5%A4%9C"
                         "%E6%99%AF&keywd=%E8%A6%B3%E5%85%89&rout="}));
    StartWindow();
  }

  // A real click (XTEST) in the middle of the element `selector` selects.
  bool ClickElement(const std::string& selector) {
    const std::string box =
        Run("var r = document.querySelector('" + selector +
            "').getBoundingClientRect(); "
            "Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2)");
    int x = 0, y = 0;
    if (std::sscanf(box.c_str(), "%d %d", &x, &y) != 2) return false;
    int window_x = 0, window_y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(view()), GTK_WIDGET(window_->window()), x, y,
                                     &window_x, &window_y);
    return gui_test::Xdotool({"mousemove", "--window", Xid(), "--sync", std::to_string(window_x),
                              std::to_string(window_y)}) &&
           gui_test::Xdotool({"click", "1"});
  }

  enum class Way { kCtrlK, kStartPageLink };

  // Opens the search page with real input events (XTEST, to the focused
  // window), then types `text` into its box.
  void OpenSearchAndType(Way way, const std::string& text) {
    OpenSearch(way);
    ASSERT_TRUE(gui_test::Xdotool({"type", "--delay", "80", text}));
  }

  void OpenSearch(Way way) {
    if (way == Way::kCtrlK) {
      ASSERT_TRUE(gui_test::Xdotool({"key", "ctrl+k"}));
    } else {
      ASSERT_TRUE(ClickElement("#findlink"));
    }
    ASSERT_TRUE(RunUntil([&] {
      return Uri().find("py/p/search.py") != std::string::npos &&
             !webkit_web_view_is_loading(view()) &&
             Run("document.activeElement && document.activeElement.id") == "q";
    }));
  }

  // The titles of the results once the page shows those for `query`.
  std::vector<std::string> ResultsFor(const std::string& query) {
    std::vector<std::string> titles;
    const std::string title = query + " — 検索";
    if (!RunUntil([&] { return Run("document.title") == title; })) return {"(no results shown)"};
    const std::string text =
        Run("Array.from(document.querySelectorAll('li.hit .htitle')).map(e => e.textContent)"
            ".join('\\n')");
    for (size_t at = 0; at < text.size();) {
      size_t end = std::min(text.find('\n', at), text.size());
      titles.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return titles;
  }
};

// While the index is still being prepared at start, the page says so and
// answers as soon as it is ready, without another key. Here the preparing
// window meets the database locked by another program, which holds back
// the index's first read until the lock goes.
TEST_F(SearchPageTest, SaysPreparingUntilTheIndexIsReadyThenShowsTheResults) {
  window_.reset();
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((dir_ / "kelvanis.db").c_str(), &other));
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closer(other, sqlite3_close);
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr));

  OpenWindow();
  ASSERT_TRUE(gui_test::Xdotool({"windowfocus", "--sync", Xid()}));
  OpenSearchAndType(Way::kCtrlK, "tou");
  EXPECT_TRUE(
      RunUntil([&] { return Run("document.getElementById('count').textContent") == "準備中…"; }));
  EXPECT_EQ("0", Run("String(document.querySelectorAll('li.hit').length)"));
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "search-page-preparing.png"));

  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "commit", nullptr, nullptr, nullptr));
  EXPECT_EQ((std::vector<std::string>{"東京タワー", "旅のメモ"}), ResultsFor("tou"));
  EXPECT_EQ("2 件", Run("document.getElementById('count').textContent"));
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "search-page-prepared.png"));
}

// A long start page is written beside the event loop: Ctrl+K and a search
// are answered meanwhile, and the write, replaced by the search page, is
// given up: the old start page stays as it was, no file is left of the
// write, the search page stays and the status bar says nothing of it.
TEST_F(SearchPageTest, StartPageReplacedByTheSearchPageIsGivenUp) {
  window_.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((dir_ / "kelvanis.db").c_str(), &db));
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closer(db, sqlite3_close);
  // 100,000 more entries titled "entry", older than the three.
  ASSERT_EQ(SQLITE_OK,
            sqlite3_exec(db,
                         "with recursive n(i) as (select 4 union all select i + 1 from n "
                         "where i < 100003) insert into mcnt select i, '656E747279', '', '', "
                         "'2000/01/01 00:00:00', '' from n",
                         nullptr, nullptr, nullptr));
  const fs::path folder = dir_ / "page";
  const std::string before = gui_test::ReadFile(folder / "home.html");
  ASSERT_NE(before.find("lcnt\" value=\"3\""), std::string::npos);
  // The start page and what a write in progress keeps beside it.
  auto page_files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.find("home") != std::string::npos) names.push_back(name);
    }
    return names;
  };

  OpenWindow();
  ASSERT_TRUE(gui_test::Xdotool({"windowfocus", "--sync", Xid()}));
  OpenSearchAndType(Way::kCtrlK, "tou");
  EXPECT_EQ((std::vector<std::string>{"東京タワー", "旅のメモ"}), ResultsFor("tou"));

  // The write ends without its page: its unfinished file goes.
  EXPECT_TRUE(RunUntil([&] { return page_files() == std::vector<std::string>{"home.html"}; }));
  // What must not happen is a page loading over the search page, or the
  // status bar speaking of the start page; either would follow within
  // moments of the write's end.
  gui_test::RunFor(1000);
  EXPECT_EQ(before, gui_test::ReadFile(folder / "home.html"));
  EXPECT_NE(Uri().find("py/p/search.py"), std::string::npos) << Uri();
  EXPECT_EQ("2", Run("String(document.querySelectorAll('li.hit').length)"));
  EXPECT_EQ("", StatusLine());
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "search-page-start-page-given-up.png"));
}

TEST_F(SearchPageTest, TypedReadingFindsTheEntryAndEnterOpensIt) {
  OpenSearchAndType(Way::kCtrlK, "とうきょう");
  EXPECT_EQ((std::vector<std::string>{"東京タワー", "旅のメモ"}), ResultsFor("とうきょう"));
  EXPECT_EQ("東京", Run("document.querySelector('li.hit.selected mark').textContent"));
  EXPECT_EQ("2 件", Run("document.getElementById('count').textContent"));
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "search-page.png"));

  // Down selects the second result, Up the first again; Enter opens it.
  ASSERT_TRUE(gui_test::Xdotool({"key", "Down"}));
  EXPECT_TRUE(RunUntil([&] {
    return Run("document.querySelector('li.hit.selected .htitle').textContent") == "旅のメモ";
  }));
  ASSERT_TRUE(gui_test::Xdotool({"key", "Up", "Return"}));
  ASSERT_TRUE(RunUntil([&] {
    return Uri().find("py/p/view.py?id=3") != std::string::npos &&
           !webkit_web_view_is_loading(view());
  }));
  EXPECT_EQ("東京タワー", Run("document.querySelector('h2.etitle').textContent"));
}

// An input method's composition (GTK's own: Ctrl+Shift+U and a code point)
// is searched for only when it ends, once. (GTK's ends it twice: first with
// the preedit gone, then with the text.)
TEST_F(SearchPageTest, SearchesWhenTheCompositionEnds) {
  OpenSearch(Way::kCtrlK);
  Run("window.asked = 0; var send = XMLHttpRequest.prototype.send;"
      "XMLHttpRequest.prototype.send = function () { window.asked++; send.apply(this, arguments); "
      "};");
  Run("window.composed = ''; document.getElementById('q').addEventListener("
      "'compositionupdate', function (e) { window.composed = e.data; });");
  ASSERT_TRUE(gui_test::Xdotool({"key", "ctrl+shift+u"}));
  ASSERT_TRUE(gui_test::Xdotool({"type", "--delay", "80", "6771"}));  // 東
  // The page has the whole composition; it searches (if at all) on the
  // same event.
  EXPECT_TRUE(RunUntil([&] { return Run("window.composed").ends_with("6771"); }, 5000))
      << Run("window.composed");
  EXPECT_EQ("0", Run("String(window.asked)"));
  ASSERT_TRUE(gui_test::Xdotool({"key", "space"}));
  EXPECT_EQ((std::vector<std::string>{"東京タワー", "旅のメモ"}), ResultsFor("東"));
  EXPECT_EQ("1", Run("String(window.asked)"));
}

// The page is opened from the start page's link this time, and the result
// with a click.
TEST_F(SearchPageTest, ChangesByKelvanisDbAreFoundAtTheNextKeystroke) {
  OpenSearchAndType(Way::kStartPageLink, "tokyo");
  EXPECT_EQ((std::vector<std::string>{"東京タワー", "旅のメモ"}), ResultsFor("tokyo"));

  // Another process adds 東京駅 and deletes 東京タワー while the page is open.
  ASSERT_EQ("4", Tool({"add", "title=%E6%9D%B1%E4%BA%AC%E9%A7%85&desc=&keywd=&rout="}));
  ASSERT_EQ("3\t東京タワー", Tool({"delete", "id=3"}));
  ASSERT_TRUE(gui_test::Xdotool({"type", "--delay", "80", "u"}));
  EXPECT_EQ((std::vector<std::string>{"東京駅", "旅のメモ"}), ResultsFor("tokyou"));

  // A click on the second result opens it.
  ASSERT_TRUE(ClickElement("li.hit:nth-child(2)"));
  ASSERT_TRUE(RunUntil([&] {
    return Uri().find("py/p/view.py?id=2") != std::string::npos &&
           !webkit_web_view_is_loading(view());
  }));
  EXPECT_EQ("旅のメモ", Run("document.querySelector('h2.etitle').textContent"));
}

// With an online service as home_url the search page is still the
// program's own: Ctrl+K opens it, and a start page search that finds no
// keyword offers the same text there. A syllable half typed ("t" of タ)
// already finds.
TEST_F(SearchPageTest, WithAnOnlineHomeUrlTheSearchPageStaysTheProgramsOwn) {
  window_.reset();
  SetHomeUrl("http://127.0.0.1:9/");
  StartWindow();

  // The start page matches keywords by their characters: とうきょう is none.
  ASSERT_TRUE(gui_test::Xdotool({"type", "--delay", "40", "とうきょう"}));
  ASSERT_TRUE(gui_test::Xdotool({"key", "Return"}));
  ASSERT_TRUE(
      RunUntil([&] { return Run("String(!!document.getElementById('findfurther'))") == "true"; }));
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "start-page-further.png"));
  ASSERT_TRUE(ClickElement("#findfurther"));
  EXPECT_EQ((std::vector<std::string>{"東京タワー", "旅のメモ"}), ResultsFor("とうきょう"));
  EXPECT_EQ(0u, Uri().rfind("kelvanis://site/py/p/search.py", 0)) << Uri();

  // Ctrl+K from the start page; "toukyout" ends in the start of た.
  ASSERT_TRUE(gui_test::Xdotool({"key", "alt+Left"}));
  // The start page out of the browser's cache is loaded afresh.
  ASSERT_TRUE(RunUntil([&] {
    return Uri().find("page/home.html") != std::string::npos &&
           !webkit_web_view_is_loading(view()) &&
           Run("performance.getEntriesByType('navigation')[0].type") == "reload";
  }));
  OpenSearchAndType(Way::kCtrlK, "toukyout");
  EXPECT_EQ(0u, Uri().rfind("kelvanis://site/py/p/search.py", 0)) << Uri();
  EXPECT_EQ((std::vector<std::string>{"東京タワー"}), ResultsFor("toukyout"));
  EXPECT_EQ("東京タワー", Run("document.querySelector('li.hit.selected mark').textContent"));
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "search-page-half-typed.png"));
}

// The same query after a deletion is asked afresh, never answered from
// the browser's cache: typed, cleared and typed again with real keys. The
// start page's count does not stay in the status bar of the search page.
TEST_F(SearchPageTest, SameQueryAgainAfterADeletionIsAnsweredAfresh) {
  OpenSearchAndType(Way::kCtrlK, "tokyo");
  EXPECT_EQ((std::vector<std::string>{"東京タワー", "旅のメモ"}), ResultsFor("tokyo"));
  EXPECT_EQ("", StatusLine());

  ASSERT_EQ("3\t東京タワー", Tool({"delete", "id=3"}));
  ASSERT_TRUE(gui_test::Xdotool({"key", "--delay", "80", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(RunUntil([&] { return Run("document.title") == "検索"; }));
  ASSERT_TRUE(gui_test::Xdotool({"type", "--delay", "80", "tokyo"}));
  EXPECT_EQ((std::vector<std::string>{"旅のメモ"}), ResultsFor("tokyo"));
  gui_test::SaveScreen("search-after-delete.png");
}

// The start page that Back brings out of the browser's cache is written
// afresh: an entry deleted meanwhile is no longer listed.
TEST_F(SearchPageTest, StartPageShownAgainByBackIsWrittenAfresh) {
  const std::string listed =
      "document.querySelectorAll('a[href^=\"javascript:viewlink(\"]').length";
  ASSERT_EQ("3", Run(listed));
  OpenSearch(Way::kCtrlK);
  ASSERT_EQ("3\t東京タワー", Tool({"delete", "id=3"}));
  ASSERT_TRUE(gui_test::Xdotool({"key", "alt+Left"}));
  EXPECT_TRUE(RunUntil([&] {
    return Uri().find("page/home.html") != std::string::npos &&
           !webkit_web_view_is_loading(view()) && Run(listed) == "2";
  })) << Run(listed);
  EXPECT_EQ("false", Run("String(document.body.textContent.includes('東京タワー'))"));
}

// Back to the search page from an entry opened there shows the query with
// its results, by real keys, and another Back and Forward and a reload the
// same; the results are those of the box, asked afresh, never a list under
// another query.
TEST_F(SearchPageTest, BackShowsTheQueryWithItsResults) {
  OpenSearchAndType(Way::kCtrlK, "tokyo");
  EXPECT_EQ((std::vector<std::string>{"東京タワー", "旅のメモ"}), ResultsFor("tokyo"));
  ASSERT_TRUE(gui_test::Xdotool({"key", "Down", "Return"}));
  ASSERT_TRUE(RunUntil([&] {
    return Uri().find("py/p/view.py?id=2") != std::string::npos &&
           !webkit_web_view_is_loading(view());
  }));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(gui_test::Xdotool({"key", "alt+Left"}));
    ASSERT_TRUE(RunUntil([&] {
      return Uri().find("py/p/search.py") != std::string::npos &&
             !webkit_web_view_is_loading(view()) &&
             Run("document.querySelectorAll('li.hit').length") == "2";
    })) << Run("document.getElementById('q').value");
    EXPECT_EQ("tokyo", Run("document.getElementById('q').value"));
    EXPECT_EQ((std::vector<std::string>{"東京タワー", "旅のメモ"}), ResultsFor("tokyo"));
    EXPECT_EQ("2 件", Run("document.getElementById('count').textContent"));
    if (round == 0) {
      EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "search-page-after-back.png"));
      ASSERT_TRUE(gui_test::Xdotool({"key", "alt+Right"}));
      ASSERT_TRUE(RunUntil([&] {
        return Uri().find("py/p/view.py?id=2") != std::string::npos &&
               !webkit_web_view_is_loading(view());
      }));
    }
  }
  // Loaded afresh (F5), the page of the history entry does the same.
  Run("window.__old = true");
  ASSERT_TRUE(gui_test::Xdotool({"key", "F5"}));
  ASSERT_TRUE(RunUntil([&] {
    return Run("String(window.__old)") != "true" && !webkit_web_view_is_loading(view()) &&
           Run("document.title") == "tokyo — 検索";
  }));
  EXPECT_EQ("tokyo", Run("document.getElementById('q').value"));
  EXPECT_EQ((std::vector<std::string>{"東京タワー", "旅のメモ"}), ResultsFor("tokyo"));
  // Typed on from there, the results follow the box.
  ASSERT_TRUE(gui_test::Xdotool({"type", "--delay", "80", "u"}));
  EXPECT_EQ((std::vector<std::string>{"東京タワー", "旅のメモ"}), ResultsFor("tokyou"));
}

}  // namespace
}  // namespace kelvanis
