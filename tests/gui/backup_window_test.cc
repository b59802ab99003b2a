// Restoring a backup in the real window by real clicks: from the healthy
// program (help menu, the page of backups, the question), from the page
// shown for a damaged database, and never from a page of another site. And
// the day's backup at the window's first start.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backup/backup_name.h"
#include "router/status_text.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/window_fixture.h"
#include "texts/texts.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using gui_test::RunUntil;

class BackupWindowTest : public gui_test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    if (HasFatalFailure()) return;
    for (const char* title : {"title=%E5%A4%A7%E9%98%AA%E5%9F%8E", "title=%E4%BA%AC%E9%83%BD",
                              "title=%E5%A5%88%E8%89%AF"}) {
      ASSERT_NE("(failed)", Tool({"add", title}));
    }
    const std::string made = Tool({"backup"});
    ASSERT_NE("(failed)", made);
    backup_name_ = fs::path(made).filename().string();
  }

  // The entries now, by the tool.
  int Entries() {
    int count = 0;
    for (const auto& line : ToolLines({"list", "--json"})) count += line.starts_with("{");
    return count;
  }

  std::vector<std::string> ToolLines(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {(dir_ / "kelvanis-db").string(), "--dir", dir_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    gui_test::Child tool;
    std::vector<std::string> lines;
    if (!tool.Start(argv, true)) return lines;
    for (std::string line; tool.ReadLine(&line, 5000);) lines.push_back(line);
    int code = 0;
    tool.Wait(&code, 10000);
    return lines;
  }

  // Names in the data folder that start with `prefix`.
  std::vector<std::string> Named(const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir_)) {
      const std::string name = item.path().filename().string();
      if (name.starts_with(prefix)) names.push_back(name);
    }
    return names;
  }

  bool Clicked(const std::string& selector) { return gui_test::ClickElement(view(), selector); }

  std::string backup_name_;
};

TEST_F(BackupWindowTest, RestoreFromTheHealthyProgramAsksFirst) {
  ASSERT_NE("(failed)", Tool({"delete", "1", "2"}));
  ASSERT_EQ(1, Entries());
  StartWindow();

  // Help > バックアップから戻す by its keys.
  Mark();
  ASSERT_TRUE(gui_test::PressKeys(top(), "alt+e"));
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_->backups_item())); }));
  ASSERT_TRUE(gui_test::ClickWidget(GTK_WIDGET(window_->backups_item())));
  ASSERT_TRUE(FreshPage("py/p/backups.py"));
  const std::string list = Text();
  EXPECT_NE(std::string::npos, list.find("3 件")) << list;
  EXPECT_NE(std::string::npos, list.find("kelvanis-db backup")) << list;
  EXPECT_NE(std::string::npos, list.find("まとめて削除する前")) << list;
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "backups_page.png"));

  // The button asks first, with the counts now and then.
  Mark();
  ASSERT_TRUE(Clicked("input[value='" + backup_name_ + "'] ~ button"));
  ASSERT_TRUE(FreshPage("ask="));
  const std::string question = Text();
  EXPECT_NE(std::string::npos, question.find("今のコレクション（1 件）")) << question;
  EXPECT_NE(std::string::npos,
            question.find(DateOfStamp(*StampOfName(backup_name_)) + " のバックアップ（3 件）"))
      << question;
  EXPECT_EQ(1, Entries());
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "restore_question.png"));

  // この時点に戻す: the collection, the start page and the search follow.
  Mark();
  ASSERT_TRUE(Clicked("button.restore"));
  ASSERT_TRUE(FreshPage("page/home.html"));
  ASSERT_TRUE(RunUntil([&] { return StatusLine().find("に戻しました") != std::string::npos; }));
  EXPECT_NE(std::string::npos, StatusLine().find("kelvanis.db.before-restore-")) << StatusLine();
  EXPECT_EQ(3, Entries());
  EXPECT_EQ(1u, Named("kelvanis.db.before-restore-").size());
  EXPECT_NE(std::string::npos, Text().find("京都")) << Text();
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "restored.png"));
}

TEST_F(BackupWindowTest, RestoreFromTheDamagedDatabasePage) {
  gui_test::WriteFile(dir_ / "kelvanis.db", std::string(8192, 'x'));
  OpenWindow();
  ASSERT_TRUE(RunUntil([&] { return Text().find(kBadDatabaseHeading) != std::string::npos; }));
  const std::string page = Text();
  EXPECT_NE(std::string::npos, page.find("この時点に戻す")) << page;
  EXPECT_NE(std::string::npos, page.find("3 件")) << page;
  EXPECT_NE(std::string::npos, page.find("kelvanis-db salvage")) << page;
  ASSERT_TRUE(gui_test::WaitForViewable(top()));
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "damaged_page.png"));

  // The page of backups asks, saying what becomes of the damaged file.
  Mark();
  ASSERT_TRUE(Clicked("input[value='" + backup_name_ + "'] ~ button"));
  ASSERT_TRUE(FreshPage("ask="));
  EXPECT_NE(std::string::npos, Text().find("kelvanis.db.damaged-")) << Text();
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "restore_question_damaged.png"));
  Mark();
  ASSERT_TRUE(Clicked("button.restore"));
  ASSERT_TRUE(RunUntil([&] { return StatusLine().find("に戻しました") != std::string::npos; }))
      << StatusLine() << " " << Uri();
  EXPECT_NE(std::string::npos, StatusLine().find("kelvanis.db.damaged-")) << StatusLine();
  EXPECT_EQ(3, Entries());
  ASSERT_EQ(1u, Named("kelvanis.db.damaged-").size());
  EXPECT_EQ(std::string(8192, 'x'), gui_test::ReadFile(dir_ / Named("kelvanis.db.damaged-")[0]));
  ASSERT_TRUE(RunUntil([&] { return Text().find("大阪城") != std::string::npos; }));
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "restored_damaged.png"));
}

// A page of another site posts to the restore route, by itself and on the
// user's own click: the collection stays.
TEST_F(BackupWindowTest, AnotherSitesPageCannotRestore) {
  ASSERT_NE("(failed)", Tool({"delete", "1", "2"}));
  const fs::path pages = tmp_.path() / "pages";
  fs::create_directories(pages);
  gui_test::WriteFile(
      pages / "attack.html",
      "<!DOCTYPE html><html><body><form id=\"f\" method=\"post\" "
      "action=\"kelvanis://site/py/p/restore_backup.py\"><input type=\"hidden\" name=\"backup\" "
      "value=\"" +
          backup_name_ +
          "\"><button id=\"go\" type=\"submit\" style=\"width:300px;height:80px\">go</button>"
          "</form><script>setTimeout(function () { document.getElementById('f').submit(); }, "
          "100);</script></body></html>");
  const std::string log = (tmp_.path() / "requests.log").string();
  gui_test::Child server;
  std::string port;
  ASSERT_TRUE(gui_test::StartRecordingServer(server, log, &port, pages.string()));
  StartWindow();
  webkit_web_view_load_uri(view(), ("http://127.0.0.1:" + port + "/attack.html").c_str());
  ASSERT_TRUE(RunUntil([&] { return StatusLine() == kPageStoppedText; }));
  ASSERT_TRUE(RunUntil([&] { return Uri().find("attack.html") != std::string::npos; }));
  gui_test::RunFor(300);
  ASSERT_TRUE(Clicked("#go"));
  gui_test::RunFor(1000);
  EXPECT_EQ(1, Entries());
  EXPECT_TRUE(Named("kelvanis.db.").empty());
  EXPECT_EQ(kPageStoppedText, StatusLine());
}

// The first start of a day makes the day's backup beside the window; the
// next start of the same day does not.
TEST_F(BackupWindowTest, TheDaysBackupAtTheFirstStart) {
  fs::remove_all(dir_ / "backups");
  StartWindow();
  ASSERT_TRUE(RunUntil([&] {
    for (const std::string& line : ToolLines({"backups", "--json"})) {
      if (line.find("\"made_for\":\"daily\"") != std::string::npos) return true;
    }
    return false;
  }));
  EXPECT_EQ(1u, ToolLines({"backups", "--json"}).size());
}

}  // namespace
}  // namespace kelvanis
