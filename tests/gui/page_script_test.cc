// What the page script and the stylesheet show and guard, in the real
// window under Xvfb, driven by real clicks and keys (xdotool): the empty
// list and the search that finds nothing, entries without a title, the
// new-entry form's focus, the question before leaving a changed form, a
// saved form shown again by going back, the list's scroll position, a
// long list laid out block by block, and 10,000 entries of real Japanese
// text with their long descriptions shown short.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/gtk_window.h"
#ifdef KELVANIS_REAL_ENTRIES
#include "bench/real_entries.h"
#endif
#include "browser/webkit/webkit_browser.h"
#include "tests/gui/gui_support.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using gui_test::RunUntil;

// A JavaScript string literal of `text` (no line breaks).
std::string Js(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// One JSON line of kelvanis-db's import format.
std::string EntryLine(int id, const std::string& title, const std::string& keywd,
                      const std::string& edate) {
  return "{\"id\":" + std::to_string(id) + ",\"title\":\"" + title + "\",\"des\":\"説明 " +
         std::to_string(id) + "\",\"keywd\":\"" + keywd + "\",\"edate\":\"" + edate +
         "\",\"rout\":\"\"}\n";
}

class PageScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path() / "program";
    ASSERT_TRUE(gui_test::CopyProgramFolder(dir_));
  }

  void TearDown() override {
    if (watch_) g_source_remove(watch_);
    window_.reset();
    gui_test::Drain();
  }

  // Stores `lines` (import format) through the companion tool.
  void Seed(const std::string& lines) {
    fs::path file = tmp_.path() / "seed.jsonl";
    gui_test::WriteFile(file, lines);
    gui_test::Child tool;
    int code = -1;
    ASSERT_TRUE(tool.Start(
        {(dir_ / "kelvanis-db").string(), "--dir", dir_.string(), "import", file.string()}));
    ASSERT_TRUE(tool.Wait(&code, 20000));
    ASSERT_EQ(code, 0);
  }

  void StartWindow(int timeout_ms = 20000) {
    window_ = std::make_unique<GtkMainWindow>((dir_ / "kelvanis").string());
    // The program's own dialogs (the page's questions and the window's) are
    // noted and answered here: yes when `leave_`, else no; left to the test
    // when `manual_`.
    watch_ = g_timeout_add(
        30,
        +[](gpointer self) -> gboolean {
          auto* test = static_cast<PageScriptTest*>(self);
          GtkMessageDialog* dialog = gui_test::ShownMessageDialog();
          if (!dialog || g_object_get_data(G_OBJECT(dialog), "noted")) return G_SOURCE_CONTINUE;
          g_object_set_data(G_OBJECT(dialog), "noted", dialog);
          test->dialogs_.push_back(gui_test::DialogText(dialog));
          if (!test->manual_) {
            gtk_dialog_response(GTK_DIALOG(dialog),
                                test->leave_ ? GTK_RESPONSE_YES : GTK_RESPONSE_NO);
          }
          return G_SOURCE_CONTINUE;
        },
        this);
    window_->Show();
    ASSERT_TRUE(gui_test::WaitForPage(view(), "page/home.html", timeout_ms));
    // The window on the test's own display, found by its caption.
    std::string xid;
    ASSERT_TRUE(RunUntil([&] {
      gui_test::Child search;
      int code = -1;
      return search.Start({"xdotool", "search", "--onlyvisible", "--name", "^Kelvanis Personal$"},
                          true) &&
             search.ReadLine(&xid, 5000) && search.Wait(&code, 5000) && !xid.empty();
    }));
    ASSERT_TRUE(gui_test::Xdotool({"windowfocus", "--sync", xid}));
  }

  WebKitWebView* view() { return window_->browser().view(); }
  std::string Run(const std::string& script) { return gui_test::EvalJs(view(), script); }
  std::string Uri() {
    const char* uri = webkit_web_view_get_uri(view());
    return uri ? uri : "";
  }

  // Marks the current document, so that a load of a new one can be told.
  void MarkPage() { Run("window.__kelvanisOld = true"); }

  // Waits until a document other than the marked one, at a URL that
  // contains `part`, has loaded.
  bool WaitForNewPage(const std::string& part, int timeout_ms = 20000) {
    return RunUntil(
        [&] {
          return Uri().find(part) != std::string::npos && !webkit_web_view_is_loading(view()) &&
                 Run("window.__kelvanisOld === true ? 'old' : document.readyState") == "complete";
        },
        timeout_ms);
  }

  // Waits until the document at a URL that contains `part` is shown and
  // done (also one shown again from the browser's cache).
  bool WaitForShown(const std::string& part) {
    return RunUntil([&] {
      if (webkit_web_view_is_loading(view())) return false;
      const std::string shown = Run("location.href + ' ' + document.readyState");
      return shown.find(part) != std::string::npos && shown.ends_with(" complete");
    });
  }

  // Clicks the middle of the first element that matches `selector`, with
  // the real pointer.
  bool ClickOn(const std::string& selector) {
    std::string where = Run("(function () { var e = document.querySelector(" + Js(selector) +
                            "); if (!e) return ''; e.scrollIntoView({block: 'nearest'});"
                            " var r = e.getClientRects()[0];"
                            " return Math.round(r.left + r.width / 2) + ' ' +"
                            " Math.round(r.top + r.height / 2); })()");
    if (where.empty()) return false;
    int x = std::stoi(where.substr(0, where.find(' ')));
    int y = std::stoi(where.substr(where.find(' ') + 1));
    int view_x = 0, view_y = 0, origin_x = 0, origin_y = 0;
    GtkWidget* toplevel = GTK_WIDGET(window_->window());
    gtk_widget_translate_coordinates(GTK_WIDGET(view()), toplevel, 0, 0, &view_x, &view_y);
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &origin_x, &origin_y);
    return gui_test::Xdotool({"mousemove", "--sync", std::to_string(origin_x + view_x + x),
                              std::to_string(origin_y + view_y + y), "click", "1"});
  }

  // Types UTF-8 text with the keyboard; Japanese needs the slow rate.
  bool Type(const std::string& text) { return gui_test::Xdotool({"type", "--delay", "120", text}); }

  // Presses End, as a user does, until the page is at its bottom (a long
  // list grows while it is shown).
  bool EndReachesTheBottom(int timeout_ms) {
    return RunUntil(
        [&] {
          gui_test::Xdotool({"key", "End"});
          gui_test::WaitForScrollEnd(view());
          return Run("window.scrollY + window.innerHeight + 2 >= "
                     "document.documentElement.scrollHeight") == "true";
        },
        timeout_ms);
  }

  // Goes back one page, as the window's Back does.
  void GoBack() { webkit_web_view_go_back(view()); }

  int RowCount() {
    int count = -1;
    sqlite3* db = nullptr;
    if (sqlite3_open((dir_ / "kelvanis.db").c_str(), &db) == SQLITE_OK) {
      sqlite3_exec(
          db, "select count(*) from mcnt",
          [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::stoi(values[0]);
            return 0;
          },
          &count, nullptr);
    }
    sqlite3_close(db);
    return count;
  }

  gui_test::TempDir tmp_;
  fs::path dir_;
  std::unique_ptr<GtkMainWindow> window_;
  std::vector<std::string> dialogs_;  // the dialogs' texts, in order
  bool leave_ = true;
  bool manual_ = false;
  guint watch_ = 0;
};

TEST_F(PageScriptTest, EmptyListHintsAtNewEntryAndAFruitlessSearchSaysSo) {
  StartWindow();
  // The page file keeps the word the store searches with; the box shows
  // an empty field with a hint instead.
  EXPECT_NE(gui_test::ReadFile(dir_ / "page" / "home.html").find("name=\"key\" value=\"ALL\""),
            std::string::npos);
  EXPECT_EQ(Run("document.forms.sform.elements.key.value"), "");
  EXPECT_NE(Run("document.forms.sform.elements.key.placeholder"), "");
  EXPECT_EQ(Run("document.getElementById('addlst').innerText"),
            "まだ項目がありません。上の「新規作成」から最初の項目を登録できます。");
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "page-empty-list.png"));

  // The hint's link opens the new-entry page.
  MarkPage();
  ASSERT_TRUE(ClickOn("#addlst a"));
  ASSERT_TRUE(WaitForNewPage("py/p/new.py"));

  // With entries, a key that matches none is named, as text.
  Seed(EntryLine(1, "富士山", "山 静岡", "2024/05/01 10:00:00"));
  MarkPage();
  ASSERT_TRUE(ClickOn("a[href*='homep.html']"));
  ASSERT_TRUE(WaitForNewPage("page/home.html"));
  EXPECT_EQ(Run("document.querySelectorAll('a[href^=\"javascript:viewlink\"]').length"), "1");
  EXPECT_EQ(Run("document.getElementById('addlst').innerText"), "");
  // The focus is in the search box: type right away.
  ASSERT_TRUE(Type("<b>海&"));
  MarkPage();
  ASSERT_TRUE(gui_test::Xdotool({"key", "Return"}));
  ASSERT_TRUE(WaitForNewPage("page/home.html"));
  EXPECT_EQ(Run("document.forms.sform.elements.key.value"), "<b>海&");
  EXPECT_EQ(Run("document.getElementById('addlst').innerText"),
            "「<b>海&」に一致する項目はありません。読みやローマ字でも、すべての項目から探す");
  // The link runs the same text on the program's search page.
  EXPECT_EQ(Run("document.getElementById('findfurther').href"),
            "kelvanis://site/py/p/search.py?q=%3Cb%3E%E6%B5%B7%26");
  EXPECT_EQ(Run("document.querySelectorAll('#addlst b').length"), "0");
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "page-no-match.png"));
}

TEST_F(PageScriptTest, UntitledEntryShowsAPlaceholderAndOpensByClick) {
  Seed(EntryLine(1, "", "無題 テスト", "2024/05/01 10:00:00") +
       EntryLine(2, "   ", "空白", "2024/05/01 09:00:00") +
       EntryLine(3, "富士山", "山", "2024/05/01 08:00:00"));
  StartWindow();
  const std::string shown[] = {"（無題）", "（無題）", "富士山"};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(Run("document.querySelector('a[href=\"javascript:viewlink(" + std::to_string(n) +
                  ")\"]').innerText.trim()"),
              shown[n - 1])
        << n;
  }
  EXPECT_EQ(Run("document.getElementById('etitle1').value"), "");  // the data stays as stored
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "page-untitled-list.png"));

  MarkPage();
  ASSERT_TRUE(ClickOn("a[href=\"javascript:viewlink(1)\"]"));
  ASSERT_TRUE(WaitForNewPage("py/p/view.py"));
  EXPECT_EQ(Run("document.querySelector('.etitle').innerText"), "（無題）");
  EXPECT_NE(Run("document.body.innerText").find("無題 テスト"), std::string::npos);
  // The edit form keeps the empty title and hints that it may stay so.
  EXPECT_EQ(Run("document.forms.eform.elements.title.value"), "");
  EXPECT_NE(Run("document.forms.eform.elements.title.placeholder"), "");
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "page-untitled-entry.png"));
}

TEST_F(PageScriptTest, NewEntryFormTakesTypingInTheTitleAtOnce) {
  StartWindow();
  MarkPage();
  ASSERT_TRUE(ClickOn("a[href*='py/p/new.py']"));
  ASSERT_TRUE(WaitForNewPage("py/p/new.py"));
  EXPECT_EQ(Run("document.activeElement.name"), "title");
  EXPECT_EQ(Run("document.forms.nform.elements.title.required"), "false");
  EXPECT_NE(Run("document.forms.nform.elements.title.placeholder"), "");
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "page-new-entry.png"));
  ASSERT_TRUE(Type("富士山"));
  EXPECT_EQ(Run("document.forms.nform.elements.title.value"), "富士山");
}

TEST_F(PageScriptTest, LeavingAChangedFormAsksOnceAndAnUnchangedOneLeavesAtOnce) {
  Seed(EntryLine(1, "富士山", "山", "2024/05/01 10:00:00"));
  StartWindow();

  // Unchanged: no question.
  MarkPage();
  ASSERT_TRUE(ClickOn("a[href*='py/p/new.py']"));
  ASSERT_TRUE(WaitForNewPage("py/p/new.py"));
  EXPECT_EQ(Run("document.body.dataset.dirty"), "");
  MarkPage();
  ASSERT_TRUE(ClickOn("a.back"));
  ASSERT_TRUE(WaitForNewPage("page/home.html"));
  EXPECT_TRUE(dialogs_.empty());

  // Typed and then taken back again: unchanged.
  MarkPage();
  ASSERT_TRUE(ClickOn("a[href*='py/p/new.py']"));
  ASSERT_TRUE(WaitForNewPage("py/p/new.py"));
  ASSERT_TRUE(Type("ab"));
  EXPECT_EQ(Run("document.body.dataset.dirty"), "1");
  ASSERT_TRUE(gui_test::Xdotool({"key", "BackSpace", "BackSpace"}));
  EXPECT_EQ(Run("document.body.dataset.dirty"), "");

  // Changed: a link asks, once; staying keeps the page and what was typed.
  // Here the user clicks the button to stay.
  ASSERT_TRUE(Type("富士"));
  manual_ = true;
  ASSERT_TRUE(ClickOn("a.back"));
  ASSERT_TRUE(RunUntil([&] { return !dialogs_.empty(); }));
  gui_test::SaveScreen("page-leave-question.png");
  ASSERT_TRUE(gui_test::ClickWidget(
      gui_test::DialogButton(gui_test::ShownMessageDialog(), "編集を続ける(_K)")));
  manual_ = false;
  // A second question would come before a script runs in the page again.
  ASSERT_TRUE(gui_test::WaitForNoMessageDialog());
  Run("true");
  gui_test::Drain();
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_NE(dialogs_[0].find("このページを離れますか"), std::string::npos) << dialogs_[0];
  // (The view's URI names the refused target; the document is the form's.)
  EXPECT_NE(Run("location.href").find("py/p/new.py"), std::string::npos);
  EXPECT_EQ(Run("document.forms.nform.elements.title.value"), "富士");
  // Leaving after the question.
  leave_ = true;
  MarkPage();
  ASSERT_TRUE(ClickOn("a.back"));
  ASSERT_TRUE(WaitForNewPage("page/home.html"));
  EXPECT_EQ(dialogs_.size(), 2u);
  EXPECT_EQ(RowCount(), 1);

  // The edit form: Back asks too.
  dialogs_.clear();
  MarkPage();
  ASSERT_TRUE(ClickOn("a[href=\"javascript:viewlink(1)\"]"));
  ASSERT_TRUE(WaitForNewPage("py/p/view.py"));
  ASSERT_TRUE(ClickOn("form[name=eform] input[name=keywd]"));
  ASSERT_TRUE(Type(" 静岡"));
  ASSERT_TRUE(RunUntil(
      [&] { return Run("document.forms.eform.elements.keywd.value") == "山 静岡"; }, 5000));
  EXPECT_EQ(Run("document.body.dataset.dirty"), "1");
  leave_ = false;
  GoBack();
  ASSERT_TRUE(RunUntil([&] { return !dialogs_.empty(); }));
  // Answered: the page has its answer once a script runs there after it.
  ASSERT_TRUE(gui_test::WaitForNoMessageDialog());
  gui_test::Drain();
  EXPECT_NE(Run("location.href").find("py/p/view.py"), std::string::npos);
  EXPECT_EQ(Run("document.forms.eform.elements.keywd.value"), "山 静岡");

  // ホーム (Alt+H) asks as well, in the window's own question; without the
  // mark it leaves at once.
  dialogs_.clear();
  ASSERT_TRUE(gui_test::Xdotool({"key", "alt+h"}));
  ASSERT_TRUE(RunUntil([&] { return !dialogs_.empty(); }));
  // The window's question: its answer is handled as it goes.
  ASSERT_TRUE(gui_test::WaitForNoMessageDialog());
  gui_test::Drain();
  EXPECT_NE(Run("location.href").find("py/p/view.py"), std::string::npos);
  Run("delete document.body.dataset.dirty");
  MarkPage();
  ASSERT_TRUE(gui_test::Xdotool({"key", "alt+h"}));
  ASSERT_TRUE(WaitForNewPage("page/home.html"));
  EXPECT_EQ(dialogs_.size(), 1u);

  // Deleting a changed entry asks only whether to delete.
  dialogs_.clear();
  leave_ = true;
  MarkPage();
  ASSERT_TRUE(ClickOn("a[href=\"javascript:viewlink(1)\"]"));
  ASSERT_TRUE(WaitForNewPage("py/p/view.py"));
  ASSERT_TRUE(ClickOn("form[name=eform] input[name=keywd]"));
  ASSERT_TRUE(Type("x"));
  MarkPage();
  ASSERT_TRUE(ClickOn("form[name=dform] input[type=submit]"));
  ASSERT_TRUE(WaitForNewPage("page/home.html"));
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_NE(dialogs_[0].find("削除しますか"), std::string::npos) << dialogs_[0];
  EXPECT_EQ(RowCount(), 0);
}

TEST_F(PageScriptTest, BackToASavedFormDoesNotStoreItAgain) {
  StartWindow();
  MarkPage();
  ASSERT_TRUE(ClickOn("a[href*='py/p/new.py']"));
  ASSERT_TRUE(WaitForNewPage("py/p/new.py"));
  ASSERT_TRUE(Type("富士山"));
  MarkPage();
  ASSERT_TRUE(ClickOn("form[name=nform] input[type=submit]"));
  ASSERT_TRUE(WaitForNewPage("py/p/view.py"));
  ASSERT_EQ(RowCount(), 1);

  // Back on the new-entry form: empty, unchanged, and leaving it asks nothing.
  GoBack();
  ASSERT_TRUE(WaitForShown("py/p/new.py"));
  EXPECT_EQ(Run("document.forms.nform.elements.title.value"), "");
  EXPECT_EQ(Run("document.body.dataset.dirty"), "");
  MarkPage();
  ASSERT_TRUE(ClickOn("a.back"));
  ASSERT_TRUE(WaitForNewPage("page/home.html"));
  EXPECT_TRUE(dialogs_.empty());
  EXPECT_EQ(RowCount(), 1);

  // The edit form, saved and gone back to: what it holds counts as saved.
  MarkPage();
  ASSERT_TRUE(ClickOn("a[href=\"javascript:viewlink(1)\"]"));
  ASSERT_TRUE(WaitForNewPage("py/p/view.py"));
  ASSERT_TRUE(ClickOn("form[name=eform] input[name=keywd]"));
  ASSERT_TRUE(Type("山"));
  MarkPage();
  ASSERT_TRUE(ClickOn("form[name=eform] input[type=submit]"));
  ASSERT_TRUE(WaitForNewPage("py/p/view.py"));
  GoBack();
  ASSERT_TRUE(WaitForShown("py/p/view.py"));
  EXPECT_EQ(Run("document.body.dataset.dirty"), "");
  MarkPage();
  ASSERT_TRUE(ClickOn("a.back"));
  ASSERT_TRUE(WaitForNewPage("page/home.html"));
  EXPECT_TRUE(dialogs_.empty());
  EXPECT_EQ(RowCount(), 1);
}

TEST_F(PageScriptTest, ListComesBackWhereItWasScrolled) {
  std::string lines;
  for (int i = 1; i <= 40; ++i) {
    char date[32];
    snprintf(date, sizeof date, "2024/05/01 10:%02d:00", i);
    lines += EntryLine(i, "項目 " + std::to_string(i), "山", date);
  }
  Seed(lines);
  StartWindow();
  // Scroll down with the wheel, then open an entry that is in view.
  ASSERT_TRUE(ClickOn("h1"));
  ASSERT_TRUE(gui_test::Xdotool({"click", "--repeat", "12", "5"}));
  ASSERT_TRUE(RunUntil([&] { return std::stoi(Run("window.scrollY")) > 400; }));
  ASSERT_TRUE(gui_test::WaitForScrollEnd(view()));
  const std::string scrolled = Run("window.scrollY");
  // The number of the first entry whose title is in view.
  const std::string in_view =
      Run("Array.prototype.find.call(document.querySelectorAll('a[href^=\"javascript:viewlink\"]'),"
          " function (a) { return a.getBoundingClientRect().top > 50; }).href.replace(/\\D/g, '')");
  MarkPage();
  ASSERT_TRUE(ClickOn("a[href=\"javascript:viewlink(" + in_view + ")\"]"));
  ASSERT_TRUE(WaitForNewPage("py/p/view.py"));
  EXPECT_EQ(Run("document.querySelector('.etitle').innerText"),
            "項目 " + std::to_string(41 - std::stoi(in_view)));

  // 一覧へ戻る: the same place.
  MarkPage();
  ASSERT_TRUE(ClickOn("a.back"));
  ASSERT_TRUE(WaitForNewPage("page/home.html"));
  EXPECT_EQ(Run("window.scrollY"), scrolled);
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "page-list-scrolled.png"));

  // Back from an entry: the same place.
  MarkPage();
  ASSERT_TRUE(ClickOn("a[href=\"javascript:viewlink(" + in_view + ")\"]"));
  ASSERT_TRUE(WaitForNewPage("py/p/view.py"));
  GoBack();
  // The list comes out of the browser's cache and is loaded afresh.
  ASSERT_TRUE(WaitForNewPage("page/home.html"));
  EXPECT_EQ(Run("window.scrollY"), scrolled);

  // A new search starts at the top.
  MarkPage();
  ASSERT_TRUE(ClickOn("form[name=sform] input[type=submit]"));
  ASSERT_TRUE(WaitForNewPage("page/home.html"));
  EXPECT_EQ(Run("window.scrollY"), "0");
}

TEST_F(PageScriptTest, LongListShowsInBlocksAndComesBackToTheSameEntry) {
  // 1,000 entries of varied lengths, the oldest last; one without a title.
  std::string lines;
  for (int i = 1; i <= 1000; ++i) {
    char date[32];
    snprintf(date, sizeof date, "2024/05/01 %02d:%02d:00", i / 60, i % 60);
    std::string des;
    for (int k = 0; k < i % 7; ++k) des += "長めの説明の文です。";
    if (i == 1) des = "いちばん古い項目だけの言葉ほたるいか";
    lines += "{\"id\":" + std::to_string(i) + ",\"title\":\"" +
             (i == 500 ? std::string() : "項目 " + std::to_string(i)) + "\",\"des\":\"" + des +
             "\",\"keywd\":\"山\",\"edate\":\"" + date + "\",\"rout\":\"\"}\n";
  }
  Seed(lines);
  StartWindow();
  // The first block is there with the first frame, the others follow; the
  // page marks when the whole list is in blocks.
  EXPECT_TRUE(RunUntil(
      [&] { return Run("performance.getEntriesByName('list-in-blocks').length") == "1"; }, 10000));
  EXPECT_EQ(Run("document.querySelectorAll('.kv-block').length"), "20");
  EXPECT_EQ(Run("document.querySelectorAll('.kv-spacer').length"), "0");
  EXPECT_EQ(Run("document.getElementById('addlst').parentNode.querySelectorAll('.kv-block')"
                ".length"),
            "20");
  EXPECT_EQ(Run("document.querySelectorAll('a[href^=\"javascript:viewlink\"]').length"), "1000");
  EXPECT_EQ(Run("document.documentElement.className"), "");
  EXPECT_EQ(Run("document.querySelectorAll('.untitled').length"), "1");
  EXPECT_EQ(Run("document.activeElement.name"), "key");

  // The scroll bar's length is about the real one: the page's height now,
  // against its height with every block laid out (in a copy, measured apart).
  const double given = std::stod(Run("document.documentElement.scrollHeight"));
  const double real = std::stod(
      Run("(function () { var b = document.querySelectorAll('.kv-block'); var h;"
          " b.forEach(function (x) { x.style.contentVisibility = 'visible'; });"
          " h = document.documentElement.scrollHeight;"
          " b.forEach(function (x) { x.style.contentVisibility = ''; }); return h; })()"));
  EXPECT_NEAR(given / real, 1.0, 0.05) << given << " " << real;

  // The browser's find reaches text in a block that was never laid out.
  WebKitFindController* find = webkit_web_view_get_find_controller(view());
  guint matches = 0;
  bool counted = false;
  auto on_count = +[](WebKitFindController*, guint count, gpointer data) {
    *static_cast<guint*>(data) = count;
  };
  gulong handler = g_signal_connect(find, "counted-matches", G_CALLBACK(on_count), &matches);
  webkit_find_controller_count_matches(find, "ほたるいか", WEBKIT_FIND_OPTIONS_NONE, 10);
  counted = RunUntil([&] { return matches > 0; }, 5000);
  g_signal_handler_disconnect(find, handler);
  EXPECT_TRUE(counted);
  EXPECT_EQ(matches, 1u);

  // To the end of the list with the End key, as far as it goes, and open
  // the last entry with the mouse.
  ASSERT_TRUE(ClickOn("h1"));
  const std::string last_top =
      "Math.round(document.querySelector('a[href=\"javascript:viewlink(1000)\"]')"
      ".getBoundingClientRect().top)";
  ASSERT_TRUE(EndReachesTheBottom(30000));
  const int top = std::stoi(Run(last_top));
  ASSERT_GT(top, 0);
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "page-long-list-end.png"));
  MarkPage();
  ASSERT_TRUE(ClickOn("a[href=\"javascript:viewlink(1000)\"]"));
  ASSERT_TRUE(WaitForNewPage("py/p/view.py"));
  EXPECT_EQ(Run("document.querySelector('.etitle').innerText"), "項目 1");

  // 一覧へ戻る: the same entry at the same place, though the blocks above
  // it have only their estimated heights.
  MarkPage();
  ASSERT_TRUE(ClickOn("a.back"));
  ASSERT_TRUE(WaitForNewPage("page/home.html"));
  EXPECT_TRUE(RunUntil([&] { return std::abs(std::stoi(Run(last_top)) - top) <= 1; }, 5000))
      << Run(last_top) << " " << top;
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "page-long-list-back.png"));
}

#ifdef KELVANIS_REAL_ENTRIES
TEST_F(PageScriptTest, RealCollectionShowsLongDescriptionsShortAndReachesItsEnd) {
  // 10,000 entries of real Japanese text, descriptions up to the stored
  // limit.
  fs::remove(dir_ / "kelvanis.db");
  if (!MakeRealDatabase((dir_ / "kelvanis.db").string(), 10000)) {
    GTEST_SKIP() << "no Japanese manual pages (manpages-ja)";
  }
  StartWindow(120000);
  ASSERT_TRUE(RunUntil(
      [&] { return Run("performance.getEntriesByName('list-in-blocks').length") == "1"; }, 120000));
  // The list reads as a list, one item an entry.
  EXPECT_EQ(Run("document.querySelectorAll('[role=list] > .kv-block > [role=listitem]').length"),
            "10000");

  // A long description shows a few lines; its button, reached with Tab and
  // pressed with Return, shows the whole in place.
  const std::string first_button = "document.querySelector('button.kv-whole')";
  ASSERT_EQ(Run(first_button + " !== null"), "true");
  const std::string des =
      "document.getElementById(" + first_button + ".getAttribute('aria-controls'))";
  const int short_height = std::stoi(Run("Math.round(" + des + ".getBoundingClientRect().height)"));
  EXPECT_LE(short_height, 80);
  EXPECT_GT(std::stoi(Run(des + ".scrollHeight")), short_height);
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "page-real-list.png"));
  ASSERT_TRUE(RunUntil(
      [&] {
        if (Run("document.activeElement === " + first_button) == "true") return true;
        gui_test::Xdotool({"key", "Tab"});
        return false;
      },
      30000));
  ASSERT_TRUE(gui_test::Xdotool({"key", "Return"}));
  ASSERT_TRUE(
      RunUntil([&] { return Run(first_button + ".getAttribute('aria-expanded')") == "true"; }));
  EXPECT_GT(std::stoi(Run("Math.round(" + des + ".getBoundingClientRect().height)")), short_height);
  EXPECT_EQ(Run(first_button + ".textContent"), "たたむ");
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "page-real-list-whole.png"));
  ASSERT_TRUE(gui_test::Xdotool({"key", "Return"}));
  ASSERT_TRUE(
      RunUntil([&] { return Run(first_button + ".getAttribute('aria-expanded')") == "false"; }));

  // The browser's find reaches the hidden part of a short description: the
  // end of the last one's text.
  const std::string hidden_tail =
      Run("(function () { var b = document.querySelectorAll('button.kv-whole');"
          " var d = document.getElementById(b[b.length - 1].getAttribute('aria-controls'));"
          " var t = d.textContent.replace(/\\s+$/, ''); return t.substring(t.length - 12); })()");
  ASSERT_FALSE(hidden_tail.empty());
  WebKitFindController* find = webkit_web_view_get_find_controller(view());
  guint matches = 0;
  auto on_count = +[](WebKitFindController*, guint count, gpointer data) {
    *static_cast<guint*>(data) = count;
  };
  gulong handler = g_signal_connect(find, "counted-matches", G_CALLBACK(on_count), &matches);
  webkit_find_controller_count_matches(find, hidden_tail.c_str(), WEBKIT_FIND_OPTIONS_NONE, 100);
  EXPECT_TRUE(RunUntil([&] { return matches > 0; }, 60000)) << hidden_tail;
  g_signal_handler_disconnect(find, handler);

  // End reaches the last entry; the scroll bar is about as long as the
  // list.
  ASSERT_TRUE(ClickOn("h1"));
  const std::string last_top =
      "Math.round(document.querySelector('a[href=\"javascript:viewlink(10000)\"]')"
      ".getBoundingClientRect().top)";
  ASSERT_TRUE(EndReachesTheBottom(60000));
  const int top = std::stoi(Run(last_top));
  ASSERT_GT(top, 0);
  ASSERT_LT(top, std::stoi(Run("window.innerHeight")));
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "page-real-list-end.png"));

  // Back from the last entry's page: the same entry at the same place.
  MarkPage();
  ASSERT_TRUE(ClickOn("a[href=\"javascript:viewlink(10000)\"]"));
  ASSERT_TRUE(WaitForNewPage("py/p/view.py"));
  MarkPage();
  GoBack();
  ASSERT_TRUE(WaitForNewPage("page/home.html", 120000));
  EXPECT_TRUE(RunUntil([&] { return std::abs(std::stoi(Run(last_top)) - top) <= 2; }, 20000))
      << Run(last_top) << " " << top;
}
#endif

}  // namespace
}  // namespace kelvanis
