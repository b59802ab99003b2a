// The window under a lock that another process holds (python3's sqlite3 in
// BEGIN EXCLUSIVE): typing in the search page and deleting an entry, by real
// key and mouse events, never stop the window's event loop for long. A
// heartbeat timer in this process logs the longest gap between its ticks
// while the lock is held; the figure is printed, not asserted (the machine
// is shared). The start page's attempts under the lock are shown to run
// beside the event loop without timing anything: each waits at a latch the
// test holds, while the window answers keys and its menu.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/store_retry.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/window_fixture.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using gui_test::EvalJs;
using gui_test::RunUntil;

// Ticks every 10 ms and keeps the longest time between two ticks.
class Heartbeat {
 public:
  Heartbeat() : last_(g_get_monotonic_time()) {
    source_ = g_timeout_add(10, &Heartbeat::Tick, this);
  }
  ~Heartbeat() { g_source_remove(source_); }
  gint64 longest_ms() const { return longest_ / 1000; }

 private:
  static gboolean Tick(gpointer self) {
    auto* beat = static_cast<Heartbeat*>(self);
    const gint64 now = g_get_monotonic_time();
    beat->longest_ = std::max(beat->longest_, now - beat->last_);
    beat->last_ = now;
    return G_SOURCE_CONTINUE;
  }
  guint source_ = 0;
  gint64 last_ = 0;
  gint64 longest_ = 0;
};

// The toplevel window of `type` on show, if any.
GtkWindow* Shown(GType type) {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item; item = item->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) &&
        gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_WINDOW(item->data);
    }
  }
  g_list_free(windows);
  return found;
}

// A latch for the work the window runs beside its event loop: each piece
// waits at it until the test lets one piece (Let) or every piece (Open) go.
class Latch {
 public:
  void Wait() {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ || permits_ > 0; });
    if (!open_) --permits_;
  }
  int entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  void Let() {
    std::lock_guard lock(mutex_);
    ++permits_;
    changed_.notify_all();
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  int permits_ = 0;
  bool open_ = false;
};

class LockTest : public gui_test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ("1", Tool({"add", "title=%E5%A4%A7%E9%98%AA%E5%9F%8E&desc=&keywd=&rout="}));
    ASSERT_EQ("2", Tool({"add",
                         "title=%E6%9D%B1%E4%BA%AC%E3%82%BF%E3%83%AF%E3%83%BC&desc=%E5%A4%9C"
                         "%E6%99%AF&keywd=%E8%A6%B3%E5%85%89&rout="}));
    StartWindow();
  }

  void TearDown() override {
    lock_.Stop();
    latch_->Open();  // nothing is left waiting when the window goes
    WindowFixture::TearDown();
  }

  // Another process changes the database (so that the window has changes
  // to read), then takes it with BEGIN EXCLUSIVE and keeps it until it is
  // stopped.
  void Lock() {
    const std::string script =
        "import sqlite3, sys, time\n"
        "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
        "db.execute('pragma user_version = 7')\n"
        "db.execute('begin exclusive')\n"
        "print('locked', flush=True)\n"
        "time.sleep(3600)\n";
    ASSERT_TRUE(lock_.Start({"python3", "-c", script, (dir_ / "kelvanis.db").string()}, true));
    std::string line;
    ASSERT_TRUE(lock_.ReadLine(&line, 10000));
    ASSERT_EQ("locked", line);
  }

  void OpenViewer(int id) {
    const std::string url = "kelvanis://site/py/p/view.py?cmd=view&id=" + std::to_string(id);
    webkit_web_view_load_uri(view(), url.c_str());
    ASSERT_TRUE(RunUntil([&] {
      return Uri() == url && !webkit_web_view_is_loading(view()) &&
             Run("document.querySelector('form[action*=\"edit_delep.py\"]') ? 'y' : 'n'") == "y";
    }));
  }

  void OpenSearch() {
    ASSERT_TRUE(gui_test::Xdotool({"key", "ctrl+k"}));
    ASSERT_TRUE(RunUntil([&] {
      return Uri().find("py/p/search.py") != std::string::npos &&
             !webkit_web_view_is_loading(view()) &&
             Run("document.activeElement && document.activeElement.id") == "q";
    }));
  }

  gui_test::Child lock_;
  std::shared_ptr<Latch> latch_ = std::make_shared<Latch>();
};

// Under a lock the start page is tried again beside the event loop, every
// attempt: while one waits at the test's latch, F1 and the ヘルプ menu are
// answered and Ctrl+K shows the search page. The attempt that page replaced
// is stopped once let go: no start page is written for it and it is not
// tried again.
TEST_F(LockTest, StartPageAttemptsRunBesideTheWindowAndStopWhenReplaced) {
  const std::string before = gui_test::ReadFile(dir_ / "page" / "home.html");
  window_->form().SetLockWait(std::chrono::seconds(60));
  window_->form().SetWorkGate([latch = latch_] { latch->Wait(); });
  Lock();

  ASSERT_TRUE(gui_test::Xdotool({"key", "alt+h"}));
  ASSERT_TRUE(RunUntil([&] { return latch_->entered() == 1; }));
  latch_->Let();  // the first attempt finds the lock
  ASSERT_TRUE(RunUntil([&] { return StatusLine().find("待機中") != std::string::npos; }));
  // The next attempt, after the lock, waits at the latch as well.
  ASSERT_TRUE(RunUntil([&] { return latch_->entered() == 2; }));

  // Meanwhile the window answers keys and its menu.
  ASSERT_TRUE(gui_test::Xdotool({"key", "F1"}));
  GtkWindow* keys = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (keys = Shown(GTK_TYPE_SHORTCUTS_WINDOW)) != nullptr; }));
  EXPECT_TRUE(gui_test::SaveScreen("lock-start-page-held-keys.png"));
  ASSERT_TRUE(gui_test::PressKeys(GTK_WIDGET(keys), "Escape"));
  ASSERT_TRUE(RunUntil([] { return Shown(GTK_TYPE_SHORTCUTS_WINDOW) == nullptr; }));
  ASSERT_TRUE(gui_test::PressKeys(top(), "alt+e"));
  ASSERT_TRUE(gui_test::PressKeys(top(), "a"));
  GtkWindow* about = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (about = Shown(GTK_TYPE_ABOUT_DIALOG)) != nullptr; }));
  ASSERT_TRUE(gui_test::PressKeys(GTK_WIDGET(about), "Escape"));
  ASSERT_TRUE(RunUntil([] { return Shown(GTK_TYPE_ABOUT_DIALOG) == nullptr; }));
  EXPECT_EQ(latch_->entered(), 2);

  // The user goes elsewhere: the held attempt is replaced.
  OpenSearch();
  EXPECT_EQ(latch_->entered(), 2);
  latch_->Open();
  // Stopped, not tried again while the lock stays, nor once it goes.
  gui_test::RunFor(3 * kStoreRetryMs);
  lock_.Stop();
  gui_test::RunFor(3 * kStoreRetryMs);
  EXPECT_EQ(latch_->entered(), 2);
  EXPECT_EQ(gui_test::ReadFile(dir_ / "page" / "home.html"), before);
  EXPECT_NE(Uri().find("py/p/search.py"), std::string::npos);
  EXPECT_EQ(StatusLine().find("件"), std::string::npos) << StatusLine();
}

// Each keystroke is answered from the index the window holds, with a note
// that the results may be out of date.
TEST_F(LockTest, TypingInTheSearchPageUnderALock) {
  OpenSearch();
  ASSERT_TRUE(gui_test::Xdotool({"type", "--delay", "80", "oosaka"}));
  ASSERT_TRUE(RunUntil([&] { return Run("document.title") == "oosaka — 検索"; }));
  ASSERT_TRUE(gui_test::Xdotool({"key", "ctrl+a", "BackSpace"}));

  Lock();
  Heartbeat beat;
  ASSERT_TRUE(gui_test::Xdotool({"type", "--delay", "80", "tokyo"}));
  const bool answered = RunUntil([&] { return Run("document.title") == "tokyo — 検索"; }, 60000);
  std::printf("[ lock ] search page, 5 keys under a lock: longest main-loop block %lld ms\n",
              static_cast<long long>(beat.longest_ms()));
  ASSERT_TRUE(answered);
  EXPECT_EQ("東京タワー", Run("document.querySelector('li.hit .htitle').textContent"));
  EXPECT_EQ("false", Run("String(document.getElementById('stale').hidden)"));
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "lock-search-stale.png"));

  // A query not asked before (WebKit may keep earlier answers) once the
  // lock is gone: the note goes.
  lock_.Stop();
  ASSERT_TRUE(gui_test::Xdotool({"key", "u"}));
  ASSERT_TRUE(RunUntil([&] { return Run("document.title") == "tokyou — 検索"; }));
  EXPECT_EQ("true", Run("String(document.getElementById('stale').hidden)"));
}

// A delete under the lock waits without stopping the window, says so, and
// is done once the lock is gone.
TEST_F(LockTest, DeleteUnderALockWaitsAndIsDoneWhenTheLockGoes) {
  OpenViewer(1);

  Lock();
  Heartbeat beat;
  ASSERT_TRUE(gui_test::ClickElement(view(), "input.delete"));
  GtkMessageDialog* question = gui_test::WaitForMessageDialog();
  ASSERT_NE(question, nullptr);
  gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_YES);
  const bool waiting =
      RunUntil([&] { return StatusLine().find("待機中") != std::string::npos; }, 20000);
  // The span the heartbeat watches: the window tries the delete again
  // several times meanwhile.
  gui_test::RunFor(5 * kStoreRetryMs);
  std::printf("[ lock ] delete under a lock: longest main-loop block %lld ms\n",
              static_cast<long long>(beat.longest_ms()));
  EXPECT_TRUE(waiting) << StatusLine();
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "lock-delete-waiting.png"));

  lock_.Stop();
  ASSERT_TRUE(RunUntil([&] {
    return Uri().find("page/home.html") != std::string::npos && !webkit_web_view_is_loading(view());
  }));
  EXPECT_EQ("(failed)", Tool({"show", "1"}));  // gone
  EXPECT_NE(StatusLine().find("削除"), std::string::npos) << StatusLine();
}

// Leaving the page (ホーム, Alt+H) while an edit waits asks whether to wait
// or to give it up; given up, the status bar says so and the edit is never
// made, also once the lock goes.
TEST_F(LockTest, LeavingWhileAnEditWaitsAsksAndAGivenUpEditIsSaid) {
  OpenViewer(2);
  Run("document.querySelector('form[action*=\"edit_entryp.py\"] [name=title]').value = 'x';");
  Lock();
  ASSERT_TRUE(gui_test::ClickElement(view(), "form[action*='edit_entryp.py'] [type=submit]"));
  ASSERT_TRUE(RunUntil([&] { return StatusLine().find("待機中") != std::string::npos; }));

  ASSERT_TRUE(gui_test::Xdotool({"key", "alt+h"}));
  GtkMessageDialog* question = gui_test::WaitForMessageDialog();
  ASSERT_NE(question, nullptr);
  EXPECT_NE(gui_test::DialogText(question).find("保存がまだ終わっていません"), std::string::npos);
  EXPECT_TRUE(gui_test::SaveScreen("lock-leave-question.png"));
  GtkWidget* give_up = gui_test::DialogButton(question, "保存をやめる(_G)");
  ASSERT_NE(give_up, nullptr);
  ASSERT_TRUE(gui_test::ClickWidget(give_up));
  ASSERT_TRUE(
      RunUntil([&] { return StatusLine().find("保存を取りやめました") != std::string::npos; }));

  lock_.Stop();
  ASSERT_TRUE(RunUntil([&] {
    return Uri().find("page/home.html") != std::string::npos && !webkit_web_view_is_loading(view());
  }));
  // The start page was written after the lock went; what its showing set
  // off in the window has run.
  gui_test::Drain();
  EXPECT_NE(StatusLine().find("保存を取りやめました"), std::string::npos) << StatusLine();
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "lock-gave-up.png"));
  EXPECT_NE(std::string::npos, Tool({"show", "2", "--json"}).find("東京タワー"));
  EXPECT_NE(std::string::npos, Run("document.body.innerText").find("東京タワー"));
}

}  // namespace
}  // namespace kelvanis
