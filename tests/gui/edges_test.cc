// The window at its edges, by real keys and clicks: a hostile page that
// addresses the start page from an iframe every 20 ms (as the top-level
// page, and as a frame inside a page of the local service) neither writes
// the start page nor keeps the user from it; a save or a delete that the
// database refuses keeps what was typed and the entry's buttons.
//
// The refused write is a trigger in kelvanis.db that fails the statement
// (raise(fail)), the failure that reaches the window the same way as a
// write the system refuses.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/gui/gui_support.h"
#include "tests/gui/window_fixture.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using gui_test::RunUntil;

// A page that, by its own timer, adds an iframe addressed to home.html
// every 20 ms, as a page on the web may.
constexpr char kHostilePage[] = R"(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>hostile</title></head>
<body><h1>hostile</h1><script>
var n = 0;
setInterval(function () {
  var frame = document.createElement("iframe");
  frame.src = "home.html?com=search&key=SPAM" + (n++);
  frame.width = 40;
  frame.height = 20;
  document.body.appendChild(frame);
  var frames = document.getElementsByTagName("iframe");
  if (frames.length > 20) frames[0].remove();
  document.title = "hostile " + n;
}, 20);
</script></body></html>
)";

// Counts the pages written as page/home.html: the page writer puts each in
// place whole, by renaming it there.
class PageWrites {
 public:
  explicit PageWrites(const fs::path& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
  }
  ~PageWrites() { close(fd_); }
  PageWrites(const PageWrites&) = delete;
  PageWrites& operator=(const PageWrites&) = delete;

  // The writes since the last call.
  int Take() {
    int count = 0;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t size = read(fd_, buffer, sizeof buffer);
      if (size <= 0) return count;
      for (char* at = buffer; at < buffer + size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && std::string(event->name) == "home.html") ++count;
        at += sizeof(inotify_event) + event->len;
      }
    }
  }

 private:
  int fd_ = -1;
};

class EdgesTest : public gui_test::WindowFixture {
 protected:
  void TearDown() override {
    WindowFixture::TearDown();
    server_.Stop();
  }

  // Serves the hostile page at 127.0.0.1 and returns its URL.
  std::string StartHostileServer() {
    const fs::path pages = tmp_.path() / "pages";
    fs::create_directories(pages);
    gui_test::WriteFile(pages / "hostile.html", kHostilePage);
    std::string port;
    EXPECT_TRUE(gui_test::StartRecordingServer(server_, (tmp_.path() / "log").string(), &port,
                                               pages.string()));
    return "http://127.0.0.1:" + port + "/hostile.html";
  }

  // Records every line the status bar shows.
  void RecordStatusLines() {
    g_signal_connect(window_->status_bar(), "text-pushed",
                     G_CALLBACK(+[](GtkStatusbar*, guint, gchar* text, gpointer lines) {
                       static_cast<std::vector<std::string>*>(lines)->push_back(text ? text : "");
                     }),
                     &status_lines_);
  }

  // Whether the hostile page's frames reached the server: a frame's load
  // of home.html that the window let go.
  bool FramesLoaded() const {
    return gui_test::ReadFile(tmp_.path() / "log").find("/home.html") != std::string::npos;
  }

  bool SaidSpam() const {
    for (const std::string& line : status_lines_) {
      if (line.find("SPAM") != std::string::npos) return true;
    }
    return false;
  }

  // Waits until the hostile page has made `frames` frames since it loaded.
  bool HostileFramesMade(int frames, bool in_frame = false) {
    const std::string count =
        in_frame ? "String(document.querySelector('iframe') ? 1 : 0)" : "document.title";
    return RunUntil(
        [&] {
          if (in_frame) return Run(count) == "1";
          const std::string title = Run(count);
          return title.rfind("hostile ", 0) == 0 && std::stoi(title.substr(8)) >= frames;
        },
        10000);
  }

  // Presses `keys` and returns the milliseconds until the start page is
  // loaded and listed; -1 when it is not within `limit_ms`.
  long long KeysToStartPage(const std::string& keys, int limit_ms) {
    Mark();
    const auto start = std::chrono::steady_clock::now();
    if (!gui_test::Xdotool({"key", keys})) return -1;
    const bool reached = RunUntil(
        [&] {
          return Uri().find("page/home.html") != std::string::npos &&
                 !webkit_web_view_is_loading(view()) &&
                 Run("window.__kelvanisOld === true ? 'old' : "
                     "String(!!document.querySelector('.lcnt, #list, body'))") == "true";
        },
        limit_ms);
    if (!reached) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  }

  void Sql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "kelvanis.db").c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  gui_test::Child server_;
  std::vector<std::string> status_lines_;
};

// The hostile page as the top-level page: Alt+H and Alt+Left reach the
// start page, F5 reloads it, and while the page runs (and after) the
// program writes no start page for it and says nothing of it.
TEST_F(EdgesTest, AHostileTopPageNeitherWritesTheStartPageNorKeepsTheUserFromIt) {
  ASSERT_EQ("1", Tool({"add", "title=one&desc=&keywd=mine&rout="}));
  const std::string hostile = StartHostileServer();
  StartWindow();
  RecordStatusLines();
  PageWrites writes(dir_ / "page");

  for (const char* keys : {"alt+h", "alt+Left"}) {
    SCOPED_TRACE(keys);
    webkit_web_view_load_uri(view(), hostile.c_str());
    ASSERT_TRUE(gui_test::WaitForPage(view(), "hostile.html"));
    ASSERT_TRUE(HostileFramesMade(25));
    gui_test::RunFor(500);  // about 25 more frames
    EXPECT_EQ(writes.Take(), 0);
    if (std::string(keys) == "alt+h") {
      EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "edges-hostile-page.png"));
    }
    const long long ms = KeysToStartPage(keys, 5000);
    std::printf("[ edges ] %s from a hostile page: start page in %lld ms\n", keys, ms);
    EXPECT_GE(ms, 0);
    // The user's own page: one write, or two when going back shows the
    // page from the cache and it loads itself afresh.
    const int written = writes.Take();
    EXPECT_GE(written, 1);
    EXPECT_LE(written, 2);
    EXPECT_EQ(gui_test::ReadFile(dir_ / "page" / "home.html").find("SPAM"), std::string::npos);
  }
  const long long ms = KeysToStartPage("F5", 5000);
  std::printf("[ edges ] F5 after a hostile page: start page in %lld ms\n", ms);
  EXPECT_GE(ms, 0);
  EXPECT_LE(writes.Take(), 2);
  EXPECT_FALSE(SaidSpam());
  EXPECT_FALSE(FramesLoaded());
  EXPECT_EQ(StatusLine(), "全 1 件");
}

// The hostile page as a frame inside a page of the local service: its
// frames' loads are refused as well, and Alt+H and F5 are answered.
TEST_F(EdgesTest, AHostileFrameInAServicePageNeitherWritesNorKeepsTheUserFromTheStartPage) {
  const std::string hostile = StartHostileServer();
  StartWindow();
  RecordStatusLines();
  PageWrites writes(dir_ / "page");

  const std::string service = "kelvanis://site/py/p/search.py";
  webkit_web_view_load_uri(view(), service.c_str());
  ASSERT_TRUE(gui_test::WaitForPage(view(), "search.py"));
  Run("var f = document.createElement('iframe'); f.src = '" + hostile +
      "'; f.width = 300; f.height = 80; document.body.appendChild(f); 1");
  ASSERT_TRUE(HostileFramesMade(1, true));
  gui_test::RunFor(1000);  // about 50 of its frames
  EXPECT_EQ(writes.Take(), 0);
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "edges-hostile-frame.png"));

  const long long ms = KeysToStartPage("alt+h", 5000);
  std::printf("[ edges ] alt+h from a service page with a hostile frame: %lld ms\n", ms);
  EXPECT_GE(ms, 0);
  EXPECT_EQ(writes.Take(), 1);
  // Back to the service page and its frame, then F5 there: the page
  // reloads, and still no start page is written for the frame.
  webkit_web_view_load_uri(view(), service.c_str());
  ASSERT_TRUE(gui_test::WaitForPage(view(), "search.py"));
  Run("var f = document.createElement('iframe'); f.src = '" + hostile +
      "'; document.body.appendChild(f); 1");
  ASSERT_TRUE(HostileFramesMade(1, true));
  gui_test::RunFor(500);
  ASSERT_TRUE(gui_test::Xdotool({"key", "F5"}));
  ASSERT_TRUE(RunUntil([&] {
    return Uri().find("search.py") != std::string::npos && !webkit_web_view_is_loading(view());
  }));
  EXPECT_EQ(writes.Take(), 0);
  EXPECT_GE(KeysToStartPage("alt+h", 5000), 0);
  EXPECT_FALSE(SaidSpam());
  EXPECT_FALSE(FramesLoaded());
}

// An edit that the database refuses comes back as the entry's page with
// the failure in words and what was typed in a form that saves the same
// entry again; sent again once the database takes it, the entry is changed
// and no second one made. A refused delete says so there and keeps the
// delete button.
TEST_F(EdgesTest, ARefusedEditKeepsTheTypingAndARefusedDeleteItsButton) {
  ASSERT_EQ("1", Tool({"add", "title=old&desc=&keywd=&rout="}));
  StartWindow();
  const std::string viewer = "kelvanis://site/py/p/view.py?cmd=view&id=1";
  webkit_web_view_load_uri(view(), viewer.c_str());
  ASSERT_TRUE(gui_test::WaitForPage(view(), "view.py"));
  Sql("create trigger refuse_edit before update on mcnt "
      "begin select raise(fail, 'refused by the test'); end");

  const std::string title = "form[name=eform] [name=title]";
  ASSERT_TRUE(ClickField(title));
  ASSERT_TRUE(gui_test::Xdotool({"key", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(gui_test::Xdotool({"type", "--delay", "80", "typed 東京"}));
  ASSERT_TRUE(WaitForTyped("typed 東京"));
  Mark();
  ASSERT_TRUE(gui_test::Xdotool({"key", "Return"}));
  ASSERT_TRUE(FreshPage("view.py"));
  const std::string text = Text();
  EXPECT_NE(
      text.find("保存できませんでした：データベースの処理に失敗しました（refused by the test）"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("この変更は保存できませんでした"), std::string::npos);
  EXPECT_EQ(Run("document.forms.eform.title.value"), "typed 東京");
  EXPECT_EQ(Run("document.forms.eform.getAttribute('action')"), "edit_entryp.py");
  EXPECT_EQ(Run("document.forms.eform.elements.id.value"), "1");
  EXPECT_EQ(Run("document.forms.eform.querySelector('[type=submit]').value"), "もう一度保存");
  EXPECT_EQ(Run("String(!!document.forms.nform || !!document.forms.rform)"), "false");
  EXPECT_NE(Tool({"show", "1", "--json"}).find("old"), std::string::npos);
  Run("window.scrollTo(0, 0)");
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "edges-edit-refused.png"));

  // Once the database takes it, the same form saves the same entry.
  Sql("drop trigger refuse_edit");
  ASSERT_TRUE(ClickField(title));
  Mark();
  ASSERT_TRUE(gui_test::Xdotool({"key", "Return"}));
  ASSERT_TRUE(FreshPage("view.py"));
  EXPECT_EQ(Run("document.querySelector('.entry .etitle').textContent"), "typed 東京");
  EXPECT_NE(Tool({"show", "1", "--json"}).find("typed 東京"), std::string::npos);
  EXPECT_EQ(Tool({"show", "2"}), "(failed)");  // no second entry

  // A refused delete stays with its entry.
  Sql("create trigger refuse_delete before delete on mcnt "
      "begin select raise(fail, 'refused by the test'); end");
  Mark();
  ASSERT_TRUE(gui_test::ClickElement(view(), "input.delete"));
  GtkMessageDialog* question = gui_test::WaitForMessageDialog();
  ASSERT_NE(question, nullptr);
  GtkWidget* yes = gui_test::DialogButton(question, "削除する(_D)");
  ASSERT_NE(yes, nullptr);
  ASSERT_TRUE(gui_test::ClickWidget(yes));
  ASSERT_TRUE(FreshPage("view.py"));
  EXPECT_NE(Text().find("削除できませんでした"), std::string::npos) << Text();
  EXPECT_NE(Text().find("この項目は削除されていません"), std::string::npos);
  EXPECT_EQ(Run("String(!!document.querySelector('input.delete'))"), "true");
  EXPECT_NE(Tool({"show", "1", "--json"}).find("typed 東京"), std::string::npos);
  Run("window.scrollTo(0, 0)");
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "edges-delete-refused.png"));
}

// The same edit on a disk that is full when the database's journal is first
// written (the fault injector fails that one write with ENOSPC; ctest runs
// this test so as edges_test_full_disk): the page says that kelvanis.db could
// not be written and why, and the typing comes back in a form that saves
// the same entry, which the next write takes.
TEST_F(EdgesTest, AnEditOnAFullDiskKeepsTheTyping) {
  if (std::getenv("KELVANIS_FAULT_AT") == nullptr) {
    GTEST_SKIP() << "run under the fault injector, as ctest's edges_test_full_disk";
  }
  ASSERT_EQ("1", Tool({"add", "title=old&desc=&keywd=&rout="}));
  StartWindow();
  const std::string viewer = "kelvanis://site/py/p/view.py?cmd=view&id=1";
  webkit_web_view_load_uri(view(), viewer.c_str());
  ASSERT_TRUE(gui_test::WaitForPage(view(), "view.py"));

  const std::string title = "form[name=eform] [name=title]";
  ASSERT_TRUE(ClickField(title));
  ASSERT_TRUE(gui_test::Xdotool({"key", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(gui_test::Xdotool({"type", "--delay", "80", "full 東京"}));
  ASSERT_TRUE(WaitForTyped("full 東京"));
  Mark();
  ASSERT_TRUE(gui_test::Xdotool({"key", "Return"}));
  ASSERT_TRUE(FreshPage("view.py"));
  const std::string text = Text();
  EXPECT_NE(
      text.find("データベース kelvanis.db に書き込めませんでした：ディスクの空きが足りません"),
      std::string::npos)
      << text;
  EXPECT_EQ(Run("document.forms.eform.title.value"), "full 東京");
  EXPECT_EQ(Run("document.forms.eform.getAttribute('action')"), "edit_entryp.py");
  EXPECT_EQ(Run("document.forms.eform.elements.id.value"), "1");
  EXPECT_NE(Tool({"show", "1", "--json"}).find("old"), std::string::npos);
  Run("window.scrollTo(0, 0)");
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "edges-edit-full-disk.png"));

  ASSERT_TRUE(ClickField(title));
  Mark();
  ASSERT_TRUE(gui_test::Xdotool({"key", "Return"}));
  ASSERT_TRUE(FreshPage("view.py"));
  EXPECT_NE(Tool({"show", "1", "--json"}).find("full 東京"), std::string::npos);
  EXPECT_EQ(Tool({"show", "2"}), "(failed)");  // no second entry
}

// A database damaged while an entry's edit form is on show: when the page
// is shown again its form asks whether the entry is still there, and is
// told that nobody can tell: the page names the file and the steps to
// recover and stays an edit of the entry, never a form that saves it as
// new. The viewer, asked for the entry afresh, names the file the same way.
TEST_F(EdgesTest, ADamagedDatabaseIsNamedOnTheEditFormAndByTheViewer) {
  ASSERT_EQ("1", Tool({"add", "title=old&desc=&keywd=&rout="}));
  StartWindow();
  const std::string viewer = "kelvanis://site/py/p/view.py?cmd=view&id=1";
  webkit_web_view_load_uri(view(), viewer.c_str());
  ASSERT_TRUE(gui_test::WaitForPage(view(), "view.py"));
  const fs::path db = dir_ / "kelvanis.db";
  fs::remove(db);
  gui_test::WriteFile(db, std::string(8192, 'x'));

  Run("window.dispatchEvent(new PageTransitionEvent('pageshow')); 1");
  ASSERT_TRUE(
      RunUntil([&] { return Run("String(!!document.querySelector('.unknown'))") == "true"; }));
  const std::string note = Run("document.querySelector('.unknown').innerText");
  EXPECT_NE(note.find(db.string()), std::string::npos) << note;
  EXPECT_NE(note.find("kelvanis-db init"), std::string::npos) << note;
  EXPECT_EQ(Run("document.forms.eform.getAttribute('action')"), "edit_entryp.py");
  EXPECT_EQ(Run("document.forms.eform.elements.id.value"), "1");
  EXPECT_EQ(Text().find("新しい項目として保存"), std::string::npos);
  EXPECT_EQ(Text().find("削除された"), std::string::npos);
  Run("window.scrollTo(0, 0)");
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "edges-damaged-edit-form.png"));

  Mark();
  webkit_web_view_load_uri(view(), viewer.c_str());
  ASSERT_TRUE(FreshPage("view.py"));
  EXPECT_NE(Text().find("データベースを使えません"), std::string::npos) << Text();
  EXPECT_NE(Text().find(db.string()), std::string::npos);
  EXPECT_EQ(Text().find("この番号の項目はありません"), std::string::npos);
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "edges-damaged-viewer.png"));
}

}  // namespace
}  // namespace kelvanis
