// What the window tells the user and how it answers the keyboard, on a fresh
// copy of the program folder, driven with real key and mouse events through
// xdotool: the status line after each operation, the program's own dialogs
// (page questions, unsaved edits, the official site), error pages and the
// shortcuts. Each new screen is saved in the build folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/gui/gui_support.h"
#include "tests/gui/window_fixture.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using gui_test::ClickElement;
using gui_test::ClickWidget;
using gui_test::DialogButton;
using gui_test::DialogText;
using gui_test::PressKeys;
using gui_test::RunFor;
using gui_test::RunUntil;
using gui_test::SaveScreen;
using gui_test::TypeText;
using gui_test::WaitForMessageDialog;

// A loopback TCP port that was free a moment ago.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

class WindowTest : public gui_test::WindowFixture {
 protected:
  std::string Status() { return StatusLine(); }

  int Rows() {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open((dir_ / "kelvanis.db").c_str(), &db) == SQLITE_OK) {
      sqlite3_exec(
          db, "select count(*) from mcnt",
          +[](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::atoi(values[0]);
            return 0;
          },
          &count, nullptr);
    }
    sqlite3_close(db);
    return count;
  }

  bool AddWithTool(const std::string& form) { return Tool({"add", form}) != "(failed)"; }

  // The stored (hex) title of the newest entry.
  std::string LastTitle() {
    sqlite3* db = nullptr;
    std::string title;
    if (sqlite3_open((dir_ / "kelvanis.db").c_str(), &db) == SQLITE_OK) {
      sqlite3_exec(
          db, "select title from mcnt order by id desc limit 1",
          +[](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            return 0;
          },
          &title, nullptr);
    }
    sqlite3_close(db);
    return title;
  }

  // A program `name` in a folder put first on PATH for the test, running
  // `script` (shell) after it recorded its arguments in `name`.args.
  fs::path FakeProgram(const std::string& name, const std::string& script) {
    fs::path bin = tmp_.path() / "bin";
    fs::create_directories(bin);
    gui_test::WriteFile(bin / name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                        (bin / (name + ".args")).string() + "'\n" + script + "\n");
    fs::permissions(bin / name, fs::perms::owner_all);
    if (old_path_.empty()) {
      old_path_ = std::getenv("PATH");
      setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
    }
    return bin / (name + ".args");
  }

  // Starts openbox and waits until it manages the screen.
  bool StartWindowManager(gui_test::Child& window_manager) {
    // Openbox runs the --startup command once it manages the screen.
    const fs::path started = tmp_.path() / "openbox-started";
    return window_manager.Start(
               {"openbox", "--sm-disable", "--startup", "touch '" + started.string() + "'"}) &&
           RunUntil([&] { return fs::exists(started); }, 10000);
  }

  ~WindowTest() override {
    if (!old_path_.empty()) setenv("PATH", old_path_.c_str(), 1);
  }

  std::string old_path_;
};

TEST_F(WindowTest, StatusLineSaysWhatNewEditSearchAndDeleteDid) {
  StartWindow();
  EXPECT_TRUE(WaitForStatus("全 0 件")) << Status();

  ASSERT_TRUE(Follow("a[href*='new.py']", "new.py"));
  ASSERT_TRUE(ClickField("form[action*='new_entry.py'] input[name=title]"));
  ASSERT_TRUE(TypeText(top(), "東京タワー"));
  ASSERT_TRUE(WaitForTyped("東京タワー"));
  ASSERT_TRUE(ClickField("form[action*='new_entry.py'] input[name=keywd]"));
  ASSERT_TRUE(TypeText(top(), "観光 夜景"));
  ASSERT_TRUE(WaitForTyped("観光 夜景"));
  ASSERT_TRUE(Follow("form[action*='new_entry.py'] [type=submit]", "view.py"));
  EXPECT_TRUE(WaitForStatus("登録しました（番号 1）")) << Status();
  EXPECT_EQ(Rows(), 1);
  EXPECT_NE(Text().find("東京タワー"), std::string::npos);
  SaveScreen("status-new.png");

  ASSERT_TRUE(ClickField("form[action*='edit_entryp.py'] input[name=title]"));
  ASSERT_TRUE(PressKeys(top(), "ctrl+a"));
  ASSERT_TRUE(TypeText(top(), "スカイツリー"));
  ASSERT_TRUE(WaitForTyped("スカイツリー"));
  ASSERT_TRUE(Follow("form[action*='edit_entryp.py'] [type=submit]", "view.py"));
  EXPECT_TRUE(WaitForStatus("更新しました")) << Status();
  EXPECT_NE(Text().find("スカイツリー"), std::string::npos);
  SaveScreen("status-edit.png");

  Mark();
  ASSERT_TRUE(PressKeys(top(), "alt+h"));
  ASSERT_TRUE(FreshPage("page/home.html"));
  EXPECT_TRUE(WaitForStatus("全 1 件")) << Status();
  ASSERT_TRUE(PressKeys(top(), "ctrl+f"));
  ASSERT_TRUE(TypeText(top(), "夜景"));
  Mark();
  ASSERT_TRUE(PressKeys(top(), "Return"));
  ASSERT_TRUE(FreshPage("key="));
  EXPECT_TRUE(WaitForStatus("「夜景」：1 件")) << Status();
  SaveScreen("status-search.png");

  // The delete question is the program's own dialog and names the entry;
  // Its buttons say what they do: "キャンセル" keeps it, "削除する" (styled
  // as destructive) deletes it.
  ASSERT_TRUE(Follow("a[href*='viewlink(1)']", "view.py"));
  ASSERT_TRUE(ClickElement(view(), "form[action*='edit_delep.py'] [type=submit]"));
  GtkMessageDialog* dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Kelvanis");
  EXPECT_EQ(DialogText(dialog), "「スカイツリー」を削除しますか？");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window_->window());
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  SaveScreen("delete-question.png");
  GtkWidget* delete_button = DialogButton(dialog, "削除する(_D)");
  ASSERT_NE(delete_button, nullptr);
  EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(delete_button),
                                          "destructive-action"));
  ASSERT_TRUE(ClickWidget(DialogButton(dialog, "キャンセル(_C)")));
  // The answer is handled as the question goes.
  ASSERT_TRUE(gui_test::WaitForNoMessageDialog());
  gui_test::Drain();
  EXPECT_NE(Uri().find("view.py"), std::string::npos);
  EXPECT_FALSE(webkit_web_view_is_loading(view()));
  EXPECT_EQ(Rows(), 1);

  Mark();  // the page's scripts wait while the question is open
  ASSERT_TRUE(ClickElement(view(), "form[action*='edit_delep.py'] [type=submit]"));
  dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(ClickWidget(DialogButton(dialog, "削除する(_D)")));
  ASSERT_TRUE(FreshPage("page/home.html"));
  EXPECT_TRUE(WaitForStatus("削除しました：「スカイツリー」　全 0 件")) << Status();
  EXPECT_EQ(Rows(), 0);
  SaveScreen("status-delete.png");
}

// A form page that marks itself changed and asks before it is left while
// marked, as the service's forms do. Once the window has asked, the page
// must not ask a second time.
constexpr char kFormPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head><body>"
    "<h2>フォーム</h2><input name=\"title\" size=\"40\""
    " oninput=\"document.body.dataset.dirty = '1'\">"
    "<script>window.onbeforeunload = function (e) {"
    " if (document.body.dataset.dirty === '1') { e.preventDefault(); e.returnValue = ''; } };"
    "</script></body></html>";

TEST_F(WindowTest, UnsavedEditsAreAskedAboutBeforeHomeAndQuit) {
  const fs::path form = dir_ / "form.html";
  gui_test::WriteFile(form, kFormPage);
  const std::string form_url = "file://" + form.string();
  StartWindow();
  auto open_form = [&](bool change) {
    window_->browser().Navigate(form_url);
    ASSERT_TRUE(gui_test::WaitForPage(view(), "form.html"));
    if (!change) return;
    ASSERT_TRUE(ClickField("input[name=title]"));
    ASSERT_TRUE(TypeText(top(), "abc"));
    ASSERT_TRUE(RunUntil([&] { return Run("document.body.dataset.dirty") == "1"; }, 5000));
  };

  // An unchanged form is left at once.
  open_form(false);
  Mark();
  ASSERT_TRUE(PressKeys(top(), "alt+h"));
  ASSERT_TRUE(FreshPage("page/home.html"));
  EXPECT_EQ(gui_test::ShownMessageDialog(), nullptr);

  // A changed one that the window cannot save asks whether to leave it
  // unsaved; "キャンセル" stays with the edits.
  open_form(true);
  ASSERT_TRUE(PressKeys(top(), "alt+h"));
  GtkMessageDialog* dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Kelvanis");
  EXPECT_EQ(DialogText(dialog),
            "入力した内容はまだ保存されていません。\n保存せずにこのページを離れますか？");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window_->window());
  SaveScreen("unsaved-question.png");
  ASSERT_TRUE(ClickWidget(DialogButton(dialog, "キャンセル(_C)")));
  // The window's own question: its answer is handled as it goes.
  ASSERT_TRUE(gui_test::WaitForNoMessageDialog());
  gui_test::Drain();
  EXPECT_NE(Uri().find("form.html"), std::string::npos);
  EXPECT_FALSE(webkit_web_view_is_loading(view()));
  EXPECT_EQ(Run("document.querySelector('input').value"), "abc");

  // "保存せずに移動" leaves for the start page.
  Mark();
  ASSERT_TRUE(PressKeys(top(), "alt+h"));
  dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(ClickWidget(DialogButton(dialog, "保存せずに移動(_L)")));
  ASSERT_TRUE(FreshPage("page/home.html"));
  EXPECT_EQ(gui_test::ShownMessageDialog(), nullptr);

  // Ctrl+Q asks the same before quitting; kept, the window stays.
  open_form(true);
  ASSERT_TRUE(PressKeys(top(), "ctrl+q"));
  dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(DialogButton(dialog, "保存せずに閉じる(_Q)"), nullptr);
  ASSERT_TRUE(ClickWidget(DialogButton(dialog, "キャンセル(_C)")));
  ASSERT_TRUE(gui_test::WaitForNoMessageDialog());
  gui_test::Drain();
  EXPECT_FALSE(window_->closed());
  // The window's close button (which closes as gtk_window_close does) asks
  // too; Ctrl+W then closes for good once the user agrees.
  gtk_window_close(window_->window());
  dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(ClickWidget(DialogButton(dialog, "キャンセル(_C)")));
  ASSERT_TRUE(gui_test::WaitForNoMessageDialog());
  gui_test::Drain();
  EXPECT_FALSE(window_->closed());
  ASSERT_TRUE(PressKeys(top(), "ctrl+w"));
  dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(ClickWidget(DialogButton(dialog, "保存せずに閉じる(_Q)")));
  EXPECT_TRUE(RunUntil([&] { return window_->closed(); }, 5000));
}

// On a changed entry form of the local service, going home and closing
// offer to save first, by real keys: Escape keeps the form, Enter (保存して
// 移動, the default) saves through the form's own route and then goes home,
// Alt+L leaves unsaved; a save that fails keeps the window and says why,
// 保存して閉じる saves and closes, 保存せずに閉じる closes unsaved.
TEST_F(WindowTest, ChangedFormsAreSavedOrLeftAsTheUserChoosesOnHomeAndClose) {
  gui_test::Child window_manager;
  ASSERT_TRUE(StartWindowManager(window_manager));
  StartWindow();
  auto open_new_form = [&](const std::string& title) {
    Mark();
    ASSERT_TRUE(PressKeys(top(), "ctrl+n"));
    ASSERT_TRUE(FreshPage("new.py"));
    ASSERT_TRUE(ClickField("form[name=nform] input[name=title]"));
    ASSERT_TRUE(TypeText(top(), title));
    ASSERT_TRUE(WaitForTyped(title));
    ASSERT_TRUE(RunUntil([&] { return Run("document.body.dataset.dirty") == "1"; }, 5000));
  };
  auto question = [&](const std::string& keys) -> GtkMessageDialog* {
    if (!PressKeys(top(), keys)) return nullptr;
    return WaitForMessageDialog();
  };
  auto answer = [&](GtkMessageDialog* dialog, const std::string& keys) {
    ASSERT_TRUE(PressKeys(GTK_WIDGET(dialog), keys));
    ASSERT_TRUE(gui_test::WaitForNoMessageDialog());
  };

  // ホーム: キャンセル (Escape) keeps the form as it was typed.
  open_new_form("東京");
  GtkMessageDialog* dialog = question("alt+h");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(DialogText(dialog),
            "入力した内容はまだ保存されていません。\n保存してから移動しますか？");
  for (const char* label : {"保存して移動(_S)", "保存せずに移動(_L)", "キャンセル(_C)"}) {
    EXPECT_NE(DialogButton(dialog, label), nullptr) << label;
  }
  EXPECT_TRUE(gtk_style_context_has_class(
      gtk_widget_get_style_context(DialogButton(dialog, "保存せずに移動(_L)")),
      "destructive-action"));
  SaveScreen("save-before-home-question.png");
  answer(dialog, "Escape");
  gui_test::Drain();
  EXPECT_NE(Uri().find("new.py"), std::string::npos) << Uri();
  EXPECT_EQ(Run("document.forms.nform.title.value"), "東京");
  EXPECT_EQ(Rows(), 0);

  // Enter: saved as the form's button saves it, then the start page.
  dialog = question("alt+h");
  ASSERT_NE(dialog, nullptr);
  answer(dialog, "Return");
  ASSERT_TRUE(FreshPage("page/home.html")) << Uri();
  EXPECT_EQ(Rows(), 1);
  EXPECT_TRUE(WaitForStatus("全 1 件")) << Status();

  // Alt+L: the start page, nothing saved.
  open_new_form("京都");
  dialog = question("alt+h");
  ASSERT_NE(dialog, nullptr);
  answer(dialog, "alt+l");
  ASSERT_TRUE(FreshPage("page/home.html")) << Uri();
  EXPECT_EQ(Rows(), 1);

  // Closing (Ctrl+Q) while the database is gone: the save fails, the
  // window stays, says why, and shows what was typed again.
  open_new_form("大阪");
  const fs::path db = dir_ / "kelvanis.db";
  const fs::path away = dir_ / "kelvanis.db.away";
  dialog = question("ctrl+q");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(DialogText(dialog), "入力した内容はまだ保存されていません。\n保存してから閉じますか？");
  EXPECT_NE(DialogButton(dialog, "保存して閉じる(_S)"), nullptr);
  EXPECT_NE(DialogButton(dialog, "保存せずに閉じる(_Q)"), nullptr);
  SaveScreen("save-before-close-question.png");
  fs::rename(db, away);
  ASSERT_TRUE(PressKeys(GTK_WIDGET(dialog), "alt+s"));
  GtkMessageDialog* failed = nullptr;
  ASSERT_TRUE(RunUntil(
      [&] {
        failed = gui_test::ShownMessageDialog();
        return failed != nullptr && DialogText(failed).starts_with("保存できません");
      },
      10000));
  ASSERT_NE(WaitForMessageDialog(), nullptr);  // painted
  EXPECT_EQ(DialogText(failed),
            "保存できませんでした：データベース kelvanis.db がありません\n"
            "入力した内容が失われないよう、ウィンドウは閉じていません。");
  ASSERT_TRUE(gui_test::WaitForPage(view(), "view.py"));
  EXPECT_NE(Text().find("大阪"), std::string::npos);
  SaveScreen("save-before-close-failed.png");
  answer(failed, "Return");
  gui_test::Drain();
  EXPECT_FALSE(window_->closed());
  fs::rename(away, db);
  EXPECT_EQ(Rows(), 1);

  // 保存して閉じる: saved, then the window closes.
  open_new_form("奈良");
  dialog = question("ctrl+w");
  ASSERT_NE(dialog, nullptr);
  answer(dialog, "alt+s");
  EXPECT_TRUE(RunUntil([&] { return window_->closed(); }, 10000));
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(LastTitle(), "93de97c7");  // 奈良 in Shift_JIS
  window_.reset();

  // 保存せずに閉じる: closed, nothing saved.
  StartWindow();
  open_new_form("神戸");
  dialog = question("ctrl+q");
  ASSERT_NE(dialog, nullptr);
  answer(dialog, "alt+q");
  EXPECT_TRUE(RunUntil([&] { return window_->closed(); }, 10000));
  EXPECT_EQ(Rows(), 2);
}

// A page's alert, prompt and question before leaving are the program's own
// dialogs with Japanese buttons; the page gets the user's answer.
constexpr char kDialogPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head><body>"
    "<button id=\"alert\" onclick=\"alert('お知らせ')\">alert</button>"
    "<button id=\"prompt\" onclick=\"document.title = 'answer:' + prompt('名前は？', '既定')\">"
    "prompt</button>"
    "<a id=\"away\" href=\"other.html\">away</a>"
    "<script>window.onbeforeunload = function (e) { e.preventDefault(); e.returnValue = ''; };"
    "</script></body></html>";

TEST_F(WindowTest, PageDialogsAreTheProgramsOwn) {
  gui_test::WriteFile(dir_ / "dialogs.html", kDialogPage);
  gui_test::WriteFile(dir_ / "other.html", "<html><body>other</body></html>");
  StartWindow();
  window_->browser().Navigate("file://" + (dir_ / "dialogs.html").string());
  ASSERT_TRUE(gui_test::WaitForPage(view(), "dialogs.html"));

  ASSERT_TRUE(ClickElement(view(), "#alert"));
  GtkMessageDialog* dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Kelvanis");
  EXPECT_EQ(DialogText(dialog), "お知らせ");
  ASSERT_TRUE(ClickWidget(DialogButton(dialog, "閉じる(_C)")));
  EXPECT_TRUE(RunUntil([] { return gui_test::ShownMessageDialog() == nullptr; }));

  ASSERT_TRUE(ClickElement(view(), "#prompt"));
  dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(DialogText(dialog), "名前は？");
  ASSERT_NE(DialogButton(dialog, "キャンセル(_C)"), nullptr);
  ASSERT_TRUE(PressKeys(GTK_WIDGET(dialog), "ctrl+a"));
  ASSERT_TRUE(TypeText(GTK_WIDGET(dialog), "花子"));
  SaveScreen("page-prompt.png");
  ASSERT_TRUE(PressKeys(GTK_WIDGET(dialog), "Return"));
  EXPECT_TRUE(RunUntil([&] { return Run("document.title") == "answer:花子"; }, 5000))
      << Run("document.title");

  // Leaving a page that asks first: stay, then leave.
  ASSERT_TRUE(ClickElement(view(), "#away"));
  dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(DialogText(dialog),
            "入力した内容はまだ保存されていません。\n保存せずにこのページを離れますか？");
  ASSERT_TRUE(ClickWidget(DialogButton(dialog, "編集を続ける(_K)")));
  // The page's question: the page has its answer once a script runs
  // there again after it.
  ASSERT_TRUE(gui_test::WaitForNoMessageDialog());
  EXPECT_EQ(Run("location.pathname.split('/').pop()"), "dialogs.html");
  gui_test::Drain();
  EXPECT_NE(Uri().find("dialogs.html"), std::string::npos);
  EXPECT_FALSE(webkit_web_view_is_loading(view()));
  ASSERT_TRUE(ClickElement(view(), "#away"));
  dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(ClickWidget(DialogButton(dialog, "保存せずに移動(_L)")));
  EXPECT_TRUE(gui_test::WaitForPage(view(), "other.html"));
}

TEST_F(WindowTest, KeysGoBackForwardFindReloadAndClose) {
  ASSERT_TRUE(
      AddWithTool("title=%E9%87%91%E9%96%A3%E5%AF%BA&desc=&keywd=%E4%BA%AC%E9%83%BD&rout="));
  StartWindow();
  EXPECT_TRUE(WaitForStatus("全 1 件")) << Status();

  // Ctrl+F takes the focus back to the search box, with its text selected.
  ASSERT_TRUE(PressKeys(top(), "Tab Tab"));
  ASSERT_TRUE(RunUntil([&] { return Run("document.activeElement.name") != "key"; }, 5000));
  ASSERT_TRUE(PressKeys(top(), "ctrl+f"));
  EXPECT_TRUE(RunUntil([&] { return Run("document.activeElement.name") == "key"; }, 5000));
  ASSERT_TRUE(TypeText(top(), "京都"));
  EXPECT_TRUE(WaitForTyped("京都"));
  SaveScreen("keys-ctrl-f.png");

  // Alt+Left and Alt+Right go back and forward.
  ASSERT_TRUE(Follow("a[href*='new.py']", "new.py"));
  ASSERT_TRUE(PressKeys(top(), "alt+Left"));
  EXPECT_TRUE(gui_test::WaitForPage(view(), "page/home.html"));
  ASSERT_TRUE(PressKeys(top(), "alt+Right"));
  EXPECT_TRUE(gui_test::WaitForPage(view(), "new.py"));
  ASSERT_TRUE(PressKeys(top(), "alt+Left"));
  EXPECT_TRUE(gui_test::WaitForPage(view(), "page/home.html"));

  // F5 writes the start page afresh.
  ASSERT_TRUE(AddWithTool("title=%E6%B8%85%E6%B0%B4%E5%AF%BA&desc=&keywd=&rout="));
  Mark();
  ASSERT_TRUE(PressKeys(top(), "F5"));
  ASSERT_TRUE(FreshPage("page/home.html"));
  EXPECT_TRUE(WaitForStatus("全 2 件")) << Status();
  EXPECT_EQ(Run("document.querySelectorAll('[id^=etitle]').length"), "2");

  // The menu's access keys stay; Ctrl+W closes an unchanged page at once.
  Mark();
  ASSERT_TRUE(PressKeys(top(), "alt+h"));
  ASSERT_TRUE(FreshPage("page/home.html"));
  ASSERT_TRUE(PressKeys(top(), "ctrl+w"));
  EXPECT_TRUE(RunUntil([&] { return window_->closed(); }, 5000));
}

// A plain click on a menu item acts at once, and a slow one (the button
// held down) acts once too: the official site opens one browser a click.
// Both with and without a window manager, which changes how the pointer
// grab of the menu bar reaches the program.
TEST_F(WindowTest, MenuClicksActAtOnceAndOnce) {
  const fs::path launches = tmp_.path() / "launches";
  FakeProgram("xdg-open", "echo launched >> '" + launches.string() + "'");
  SetHomeUrl("http://127.0.0.1:9/");
  auto launched = [&] {
    const std::string log = gui_test::ReadFile(launches);
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  };

  gui_test::Child window_manager;
  for (const bool managed : {false, true}) {
    SCOPED_TRACE(managed ? "openbox" : "no window manager");
    if (managed) {
      ASSERT_TRUE(StartWindowManager(window_manager));
    }
    fs::remove(launches);
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    // Painted where the window manager put it, so that the menu bar is
    // where the clicks go.
    ASSERT_TRUE(gui_test::WaitForPaint());

    ASSERT_TRUE(ClickWidget(GTK_WIDGET(window_->site_item())));
    EXPECT_TRUE(RunUntil([&] { return launched() == 1; }, 5000)) << launched();
    ASSERT_TRUE(gui_test::PressWidget(GTK_WIDGET(window_->site_item()), 900));
    EXPECT_TRUE(RunUntil([&] { return launched() == 2; }, 5000)) << launched();
    // A third opener would have been started by the same release, and
    // notes itself from its own process a moment later: it is given that
    // moment.
    gui_test::Drain();
    RunFor(500);
    EXPECT_EQ(launched(), 2);
    SaveScreen(managed ? "menu-click-openbox.png" : "menu-click.png");

    for (const int hold_ms : {0, 900}) {
      window_->browser().Navigate("kelvanis://site/py/p/new.py");
      ASSERT_TRUE(FreshPage("new.py"));
      Mark();
      if (hold_ms == 0) {
        ASSERT_TRUE(ClickWidget(GTK_WIDGET(window_->home_item())));
      } else {
        ASSERT_TRUE(gui_test::PressWidget(GTK_WIDGET(window_->home_item()), hold_ms));
      }
      EXPECT_TRUE(FreshPage("page/home.html")) << Uri();
    }

    ASSERT_TRUE(ClickWidget(GTK_WIDGET(window_->exit_item())));
    EXPECT_TRUE(RunUntil([&] { return window_->closed(); }, 5000));
    window_.reset();
  }
}

// An entry's route that is a web address is a link on the viewer; a real
// click hands it to the desktop's browser (a fake xdg-open that counts its
// starts), once, and the window stays on the entry, although the address
// holds the names of the start page and of a script.
TEST_F(WindowTest, RouteLinkOpensInTheDesktopsBrowser) {
  const fs::path launches = tmp_.path() / "launches";
  FakeProgram("xdg-open", "echo launched >> '" + launches.string() + "'");
  auto launched = [&] {
    const std::string log = gui_test::ReadFile(launches);
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  };
  const std::string address = "https://example.invalid/home.html?next=new_entry.py";
  ASSERT_TRUE(AddWithTool("title=%E3%81%97%E3%81%8A%E3%82%8A&desc=&keywd=&rout=" +
                          std::string("https%3A%2F%2Fexample.invalid%2Fhome.html%3Fnext%3D"
                                      "new_entry.py")));
  StartWindow();
  ASSERT_TRUE(Follow("a[href*='viewlink(1)']", "view.py"));
  EXPECT_EQ(Run("document.querySelector('.erout a').href"), address);
  SaveScreen("route-link.png");
  Mark();
  ASSERT_TRUE(ClickElement(view(), ".erout a"));
  EXPECT_TRUE(RunUntil([&] { return launched() == 1; }, 5000)) << launched();
  EXPECT_NE(gui_test::ReadFile(dir_ / "page" / "jump.html").find("url=" + address + "\""),
            std::string::npos);
  gui_test::Drain();
  RunFor(300);
  EXPECT_EQ(launched(), 1);
  EXPECT_EQ(Run("window.__kelvanisOld"), "true");  // the viewer stayed
  EXPECT_NE(Uri().find("view.py"), std::string::npos) << Uri();
  EXPECT_EQ(Rows(), 1);
}

// (The page 公式ホームページ shows for the shipped settings: desktop_test.)
TEST_F(WindowTest, OfficialSiteReportsAFailedOpener) {
  // An opener that ends with an error is reported in one dialog.
  const fs::path args = FakeProgram("xdg-open", "exit 4");
  SetHomeUrl("https://example.invalid/kelvanis/");
  StartWindow();
  ASSERT_TRUE(PressKeys(top(), "alt+p"));
  GtkMessageDialog* dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(fs::exists(args));
  EXPECT_NE(DialogText(dialog).find("xdg-open がエラー（終了コード 4）で終わりました"),
            std::string::npos)
      << DialogText(dialog);
  SaveScreen("official-site-opener-failed.png");
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
}

TEST_F(WindowTest, PagesThatCannotBeWrittenOrLoadedSayWhyInJapanese) {
  // The page folder goes while the program runs (a missing one at start-up
  // is the data folder's report); ホーム then cannot write the start page.
  StartWindow();
  fs::remove_all(dir_ / "page");
  gui_test::WriteFile(dir_ / "page", "not a folder");
  ASSERT_TRUE(PressKeys(top(), "alt+h"));
  EXPECT_TRUE(WaitForStatus("スタートページを書き込めませんでした")) << Status();
  std::string text = Text();
  EXPECT_NE(text.find("スタートページを表示できません"), std::string::npos) << text;
  EXPECT_NE(text.find("フォルダ " + dir_.string() + "/page がありません"), std::string::npos)
      << text;
  EXPECT_EQ(gui_test::ShownMessageDialog(), nullptr);
  SaveScreen("error-page-no-folder.png");

  // Mended, F5 shows the start page.
  fs::remove(dir_ / "page");
  fs::create_directory(dir_ / "page");
  Mark();
  ASSERT_TRUE(PressKeys(top(), "F5"));
  ASSERT_TRUE(FreshPage("page/home.html"));
  EXPECT_TRUE(fs::exists(dir_ / "page" / "home.html"));
  EXPECT_NE(Text().find("新規作成"), std::string::npos);

  // A site that does not answer: a loopback port that nothing listens on.
  const std::string url = "http://127.0.0.1:" + std::to_string(FreePort()) + "/py/p/new.py";
  window_->browser().Navigate(url);
  ASSERT_TRUE(RunUntil([&] { return Text().find("ページを表示できません") != std::string::npos; }))
      << Uri() << "\n"
      << Text();
  text = Text();
  EXPECT_NE(text.find("home_url"), std::string::npos) << text;
  EXPECT_EQ(Uri(), url);
  SaveScreen("error-page-load-failed.png");
}

// A kelvanis.db that is not a database: the window shows which file, what
// SQLite said and what to do, never the first-run page of an empty
// collection, and the file stays as it was.
TEST_F(WindowTest, DamagedDatabaseShowsTheErrorPageNotAnEmptyCollection) {
  const fs::path db = dir_ / "kelvanis.db";
  fs::remove(db);
  const std::string garbage(8192, 'x');
  gui_test::WriteFile(db, garbage);
  OpenWindow();
  ASSERT_TRUE(RunUntil([&] {
    return Text().find("データベースを使えません") != std::string::npos;
  })) << Uri()
      << "\n"
      << Text();
  const std::string text = Text();
  EXPECT_NE(text.find(db.string() + " が壊れているか"), std::string::npos) << text;
  EXPECT_NE(text.find("file is not a database"), std::string::npos) << text;
  EXPECT_NE(text.find("kelvanis-db init"), std::string::npos) << text;
  EXPECT_NE(text.find("kelvanis-db import"), std::string::npos) << text;
  EXPECT_EQ(text.find("まだ項目がありません"), std::string::npos) << text;
  EXPECT_NE(Status().find("データベース kelvanis.db が壊れています"), std::string::npos)
      << Status();
  EXPECT_FALSE(fs::exists(dir_ / "page" / "home.html"));
  SaveScreen("error-page-damaged-database.png");

  // F5 tries again and says the same; the file is never written.
  Mark();
  ASSERT_TRUE(PressKeys(top(), "F5"));
  ASSERT_TRUE(FreshPage(""));
  EXPECT_NE(Text().find("データベースを使えません"), std::string::npos) << Text();
  EXPECT_EQ(gui_test::ReadFile(db), garbage);
}

// The real program, run by an ordinary user on a page folder it may not
// write: the window says so once, naming the folder, keeps running and
// writes no start page (error-page-read-only-folder.png shows it).
TEST_F(WindowTest, ReadOnlyPageFolderIsReportedByTheRealProgram) {
  const uid_t nobody = 65534;
  const fs::path home = tmp_.path() / "home";
  fs::create_directories(home);
  ASSERT_EQ(chown(home.c_str(), nobody, nobody), 0);
  ASSERT_EQ(chmod(home.c_str(), 0700), 0);
  ASSERT_EQ(chmod(tmp_.path().c_str(), 0755), 0);
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    fs::permissions(entry.path(),
                    entry.is_directory() ? fs::perms::others_read | fs::perms::others_exec
                                         : fs::perms::others_read,
                    fs::perm_options::add);
  }
  // The data folder and the database are the user's; only page/ is not
  // writable.
  ASSERT_EQ(chown(dir_.c_str(), nobody, nobody), 0);
  ASSERT_EQ(chown((dir_ / "kelvanis.db").c_str(), nobody, nobody), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir_ / "page").c_str(), 0555), 0);

  gui_test::Child program;
  ASSERT_TRUE(program.Start(
      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", (dir_ / "kelvanis").string()},
      false,
      {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + home.string(),
       "XDG_CACHE_HOME=" + (home / "cache").string(),
       "XDG_DATA_HOME=" + (home / "data").string()}));
  std::string xid;
  RunUntil(
      [&] {
        gui_test::Child search;
        int code = -1;
        return search.Start({"xdotool", "search", "--onlyvisible", "--name", "^Kelvanis Personal$"},
                            true) &&
               search.ReadLine(&xid, 5000) && search.Wait(&code, 5000) && !xid.empty();
      },
      30000);
  ASSERT_FALSE(xid.empty()) << "no window";
  EXPECT_TRUE(gui_test::WaitForSettledWindow(xid));  // the report is shown
  SaveScreen("error-page-read-only-folder.png");
  int exit_code = -1;
  EXPECT_FALSE(program.Wait(&exit_code, 100)) << "the program ended";
  EXPECT_FALSE(fs::exists(dir_ / "page" / "home.html"));
  program.Stop();
}

}  // namespace
}  // namespace kelvanis
