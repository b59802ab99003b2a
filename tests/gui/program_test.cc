// The whole program on a fresh copy of the program folder: the real window
// and WebKitGTK, driven through JavaScript in the pages and through the
// menu's widgets, with the local service, a recording HTTP server on
// 127.0.0.1, a fake xdg-open and the real executable.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <iconv.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/gtk_window.h"
#include "browser/webkit/webkit_browser.h"
#include "codec/form_fields.h"
#include "router/router.h"
#include "store/schema.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/window_fixture.h"
#include "tests/support/hex_text.h"
#include "texts/texts.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using gui_test::EvalJs;
using gui_test::RunUntil;
using testing::Hex;

struct Row {
  std::string id, title, des, keywd, edate, rout;
};

// UTF-8 to Shift_JIS (code page 932), independently of the program's codec.
std::string ToSjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* dst = out.data();
  size_t out_left = out.size();
  iconv(cd, &in, &in_left, &dst, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

// A JavaScript string literal of UTF-8 text.
std::string Js(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path() / "program";
    ASSERT_TRUE(gui_test::CopyProgramFolder(dir_)) << "KELVANIS_PROGRAM_DIR not copied";
    ASSERT_TRUE(fs::exists(dir_ / "kelvanis.db"));
  }

  void TearDown() override {
    window_.reset();
    gui_test::Drain();
  }

  void SetHomeUrl(const std::string& url) {
    gui_test::WriteFile(dir_ / "kelvanis.ini", "[common]\r\nhome_url=" + url + "\r\n");
  }

  void StartWindow() {
    window_ = std::make_unique<GtkMainWindow>((dir_ / "kelvanis").string());
    window_->Show();
    ASSERT_TRUE(WaitFor("page/home.html"));
  }

  WebKitWebView* view() { return window_->browser().view(); }
  std::string Run(const std::string& script) { return EvalJs(view(), script); }
  std::string Uri() {
    const char* uri = webkit_web_view_get_uri(view());
    return uri ? uri : "";
  }
  bool WaitFor(const std::string& part) { return gui_test::WaitForPage(view(), part); }
  std::string Text() { return Run("document.body ? document.body.innerText : ''"); }

  // Waits for a fresh load of a page whose URL contains `part`.
  bool Click(const std::string& selector, const std::string& part) {
    Run("window.__kelvanisOld = true");
    Run("document.querySelector(" + Js(selector) + ").click()");
    return RunUntil([&] {
      return Uri().find(part) != std::string::npos && !webkit_web_view_is_loading(view()) &&
             Run("window.__kelvanisOld === true ? 'old' : document.readyState") == "complete";
    });
  }

  void Home() {
    Run("window.__kelvanisOld = true");
    gtk_menu_item_activate(window_->home_item());
    ASSERT_TRUE(RunUntil([&] {
      return Uri().find("page/home.html") != std::string::npos &&
             !webkit_web_view_is_loading(view()) &&
             Run("window.__kelvanisOld === true ? 'old' : document.readyState") == "complete";
    }));
  }

  // Fills the new-entry form of the service and submits it with its button.
  void AddEntry(const std::string& title, const std::string& desc, const std::string& keywd,
                const std::string& rout) {
    Home();
    ASSERT_TRUE(Click("a[href*='new.py']", "new.py"));
    FillAndSubmit("form[action*='new_entry.py']", title, desc, keywd, rout);
    ASSERT_TRUE(WaitFor("view.py"));
  }

  void FillAndSubmit(const std::string& form, const std::string& title, const std::string& desc,
                     const std::string& keywd, const std::string& rout) {
    std::string set = "var f = document.querySelector(" + Js(form) + ");";
    set += "f.elements['title'].value = " + Js(title) + ";";
    set += "f.elements['desc'].value = " + Js(desc) + ";";
    set += "f.elements['keywd'].value = " + Js(keywd) + ";";
    set += "f.elements['rout'].value = " + Js(rout) + ";";
    set += "window.__kelvanisOld = true;";
    set += "var b = f.querySelector('[type=submit]'); if (b) b.click(); else f.submit();";
    Run(set);
  }

  std::vector<Row> Rows() {
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open((dir_ / "kelvanis.db").c_str(), &db) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      const std::string sql = std::string("select ") + kEntryColumns + " from mcnt order by id";
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
      while (st && sqlite3_step(st) == SQLITE_ROW) {
        auto col = [&](int i) {
          const unsigned char* t = sqlite3_column_text(st, i);
          return std::string(t ? reinterpret_cast<const char*>(t) : "");
        };
        rows.push_back({col(0), col(1), col(2), col(3), col(4), col(5)});
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
  }

  // The titles the start page lists, in order.
  std::vector<std::string> ListedTitles() {
    std::vector<std::string> titles;
    for (int n = 1;; ++n) {
      std::string t = Run("var e = document.getElementById('etitle" + std::to_string(n) +
                          "'); e ? e.value : '\\u0001none'");
      if (t == "\001none") break;
      titles.push_back(t);
    }
    return titles;
  }

  // The status bar's text.
  std::string StatusText() { return gui_test::StatusLineOf(*window_); }

  // Presses Alt+H and waits for the next start page to be shown.
  void HomeByKey() {
    MarkPageOld();
    PressKeys("alt+h");
    ASSERT_TRUE(WaitForNewPage("page/home.html"));
  }

  // The window as the X server shows it, from the screen (ImageMagick's
  // import), saved in the build folder. The window's own pixels can lag
  // behind the view's latest paint.
  void CaptureScreen(const std::string& name) {
    ASSERT_TRUE(gui_test::WaitForPaint());
    GdkRectangle frame;
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window_->window())), &frame);
    const std::string geometry = std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                                 "+" + std::to_string(frame.x) + "+" + std::to_string(frame.y);
    gui_test::Child import;
    ASSERT_TRUE(import.Start({"import", "-window", "root", "-crop", geometry, "+repage",
                              (fs::path(KELVANIS_BUILD_DIR) / name).string()}));
    int code = -1;
    ASSERT_TRUE(import.Wait(&code, 30000));
    EXPECT_EQ(code, 0);
  }

  // Real input through xdotool on the test's display; typing long texts
  // takes a while.
  void Xdotool(const std::vector<std::string>& args) {
    ASSERT_TRUE(gui_test::Xdotool(args, 120000)) << args.front();
  }

  void FocusWindow() {
    gui_test::Child search;
    std::string xid;
    int code = -1;
    ASSERT_TRUE(search.Start(
        {"xdotool", "search", "--onlyvisible", "--name", "^Kelvanis Personal$"}, true));
    ASSERT_TRUE(search.ReadLine(&xid) && search.Wait(&code, 10000));
    Xdotool({"windowfocus", "--sync", xid});
  }

  // Presses `keys` (xdotool's names) in the window, as a user would.
  void PressKeys(const std::string& keys) {
    FocusWindow();
    Xdotool({"key", keys});
  }

  // A real click in the middle of the element that `selector` finds.
  void ClickOn(const std::string& selector) {
    Run("document.querySelector(" + Js(selector) + ").scrollIntoView({block: 'center'})");
    ASSERT_TRUE(gui_test::WaitForScrollEnd(view()));
    const std::string at = Run("var r = document.querySelector(" + Js(selector) +
                               ").getBoundingClientRect();"
                               "Math.round(r.left + r.width / 2) + ' ' + "
                               "Math.round(r.top + r.height / 2)");
    ASSERT_NE(at.find(' '), std::string::npos) << selector;
    GtkWidget* toplevel = GTK_WIDGET(window_->window());
    int view_x = 0, view_y = 0, origin_x = 0, origin_y = 0;
    gtk_widget_translate_coordinates(window_->browser().widget(), toplevel, 0, 0, &view_x, &view_y);
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &origin_x, &origin_y);
    const int x = origin_x + view_x + std::stoi(at.substr(0, at.find(' ')));
    const int y = origin_y + view_y + std::stoi(at.substr(at.find(' ') + 1));
    Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
  }

  // Types `text` with real key events, slowly enough for every character.
  void Type(const std::string& text) { Xdotool({"type", "--delay", "150", text}); }

  // Clicks into the field that `selector` finds, clears it and types `text`
  // there. The X server may drop the first key of a freshly remapped
  // character under load; then the text is typed again, up to twice.
  void TypeInto(const std::string& selector, const std::string& text) {
    ClickOn(selector);
    const std::string field = "document.querySelector(" + Js(selector) + ")";
    RunUntil([&] { return Run("document.activeElement === " + field) == "true"; }, 5000);
    for (int attempt = 0; attempt < 3; ++attempt) {
      Xdotool({"key", "ctrl+a", "BackSpace"});
      Type(text);
      if (RunUntil([&] { return Run(field + ".value") == text; }, 2000)) return;
    }
    ADD_FAILURE() << "could not type " << text;
  }

  // Marks the page on show, so that WaitForNewPage waits for the next one.
  void MarkPageOld() { Run("window.__kelvanisOld = true"); }

  // Waits, after MarkPageOld and a real click or key, for a fresh page whose
  // URL contains `part`.
  bool WaitForNewPage(const std::string& part) {
    return RunUntil([&] {
      return Uri().find(part) != std::string::npos && !webkit_web_view_is_loading(view()) &&
             Run("window.__kelvanisOld === true ? 'old' : document.readyState") == "complete";
    });
  }

  // A real click on `selector`, then WaitForNewPage(part).
  bool ClickAndWait(const std::string& selector, const std::string& part) {
    MarkPageOld();
    ClickOn(selector);
    return WaitForNewPage(part);
  }

  void Load(const std::string& url) {
    webkit_web_view_load_uri(view(), url.c_str());
    ASSERT_TRUE(WaitFor(url));
  }

  void InsertEntry(int id, const std::string& title) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "kelvanis.db").c_str(), &db), SQLITE_OK);
    const std::string sql = "insert into mcnt values (" + std::to_string(id) + ", '" +
                            Hex(ToSjis(title)) + "', '', '', '2000/01/01 00:00:00', '')";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  gui_test::TempDir tmp_;
  fs::path dir_;
  std::unique_ptr<GtkMainWindow> window_;
};

// Values with "+", "%" and "=" besides Japanese text: each is stored as
// typed only if the form data is decoded exactly once.
const std::string kTitle = "東京タワー 100%+夜景";
const std::string kDesc = "a+b=c 展望台 50%";
const std::string kKeywd = "観光 夜景";
const std::string kRout = "浜松町駅から徒歩+10分";

TEST_F(ProgramTest, StartUpShowsTheStartPage) {
  fs::remove(dir_ / "page" / "home.html");
  StartWindow();
  EXPECT_EQ(Uri(), "file://" + dir_.string() + "/page/home.html");
  EXPECT_TRUE(fs::exists(dir_ / "page" / "home.html"));
  EXPECT_EQ(Run("document.querySelector('form[name=sform] input[name=key]') ? 'yes' : 'no'"),
            "yes");
  EXPECT_EQ(Run("document.querySelector('a[href*=\"py/p/new.py\"]') ? 'yes' : 'no'"), "yes");
  EXPECT_EQ(std::string(gtk_window_get_title(window_->window())), "Kelvanis Personal");
  EXPECT_EQ(std::string(gtk_menu_item_get_label(window_->exit_item())), "終了(_F)");
  EXPECT_EQ(std::string(gtk_menu_item_get_label(window_->home_item())), "ホーム(_H)");
  EXPECT_EQ(std::string(gtk_menu_item_get_label(window_->site_item())), "公式ホームページ(_P)");
  EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(window_->status_bar())), 25);
  // 1100 x 740, centred on the 1280 x 1024 screen (Xvfb has no frames).
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_->window()));
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  EXPECT_EQ(frame.width, 1100);
  EXPECT_EQ(frame.height, 740);
  EXPECT_EQ(frame.x, (1280 - 1100) / 2);
  EXPECT_EQ(frame.y, (1024 - 740) / 2);
  // The browser fills the space between the menu bar and the status bar.
  GtkAllocation browser;
  gtk_widget_get_allocation(window_->browser().widget(), &browser);
  GtkAllocation status;
  gtk_widget_get_allocation(GTK_WIDGET(window_->status_bar()), &status);
  EXPECT_EQ(browser.width, 1100);
  EXPECT_EQ(browser.y + browser.height, status.y);
  EXPECT_EQ(status.y + status.height, 740);
}

TEST_F(ProgramTest, NewEntryIsStoredAsShiftJisHexShownAndListedFirst) {
  StartWindow();
  AddEntry("金閣寺", "北山文化の代表", "観光 京都", "北大路駅からバス");
  AddEntry(kTitle, kDesc, kKeywd, kRout);

  std::string viewer = Text();
  EXPECT_NE(viewer.find(kTitle), std::string::npos) << viewer;
  EXPECT_NE(viewer.find(kDesc), std::string::npos) << viewer;
  EXPECT_NE(viewer.find("夜景"), std::string::npos) << viewer;

  std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].id, "2");
  EXPECT_EQ(rows[1].title, Hex(ToSjis(kTitle)));
  EXPECT_EQ(rows[1].des, Hex(ToSjis(kDesc)));
  EXPECT_EQ(rows[1].keywd, Hex(ToSjis(kKeywd)));
  EXPECT_EQ(rows[1].rout, Hex(ToSjis(kRout)));
  EXPECT_EQ(rows[1].edate.size(), 19u);

  // The start page lists the entry just saved first. Dates have seconds
  // only, so the two saves must not share one.
  gui_test::WaitForNextSecond();
  AddEntry("清水寺", "清水の舞台", "観光 京都", "");
  Home();
  std::vector<std::string> titles = ListedTitles();
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0], "清水寺");
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "screenshot.png"));
}

// An "&" typed into a value is stored whole, and a keyword holding one
// finds its entry through the viewer's keyword link.
TEST_F(ProgramTest, NewEntryKeepsAnAmpersandInAValue) {
  StartWindow();
  AddEntry("Tom & Jerry", "R&D", "観光 R&D", "a&b");
  EXPECT_NE(Text().find("Tom & Jerry"), std::string::npos);
  std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, Hex("Tom & Jerry"));
  EXPECT_EQ(rows[0].des, Hex("R&D"));
  EXPECT_EQ(rows[0].keywd, Hex(ToSjis("観光 R&D")));
  EXPECT_EQ(rows[0].rout, Hex("a&b"));

  ASSERT_TRUE(Click("a[href*='homep.html'][href*='R%26D']", "page/home.html"));
  EXPECT_EQ(ListedTitles(), std::vector<std::string>{"Tom & Jerry"});
}

TEST_F(ProgramTest, SearchesByKeywordFromTheBoxAndFromTheViewer) {
  StartWindow();
  AddEntry(kTitle, kDesc, kKeywd, kRout);
  AddEntry("金閣寺", "北山文化", "京都", "");
  Home();

  auto search = [&](const std::string& key) {
    Run("document.querySelector('form[name=sform] input[name=key]').value = " + Js(key) +
        "; window.__kelvanisOld = true;"
        "document.querySelector('form[name=sform] [type=submit]').click()");
    return RunUntil([&] {
      return !webkit_web_view_is_loading(view()) &&
             Run("window.__kelvanisOld === true ? 'old' : document.readyState") == "complete";
    });
  };
  ASSERT_TRUE(search("夜景"));
  EXPECT_EQ(ListedTitles(), std::vector<std::string>{kTitle});
  ASSERT_TRUE(search("存在しないキー"));
  EXPECT_TRUE(ListedTitles().empty());

  // The viewer's keyword link searches through homep.html.
  // The two entries may share their second, so their order is not known.
  ASSERT_TRUE(search(""));
  const std::vector<std::string> listed = ListedTitles();
  const auto at = std::find(listed.begin(), listed.end(), kTitle) - listed.begin() + 1;
  ASSERT_TRUE(Click("a[href*='viewlink(" + std::to_string(at) + ")']", "view.py"));
  // Its first keyword (観光), not the page's "home" link, which lists all.
  ASSERT_TRUE(Click("a[href^='homep.html?key=%']", "page/home.html"));
  EXPECT_NE(Uri().find("com=search&key=%E8%A6%B3%E5%85%89"), std::string::npos) << Uri();
  std::vector<std::string> found = ListedTitles();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0], kTitle);
}

TEST_F(ProgramTest, EditChangesTheRowAndDeleteRemovesIt) {
  StartWindow();
  AddEntry(kTitle, kDesc, kKeywd, kRout);
  std::vector<Row> before = Rows();
  ASSERT_EQ(before.size(), 1u);
  gui_test::WaitForNextSecond();

  FillAndSubmit("form[action*='edit_entryp.py']", "東京スカイツリー", "634m", "観光 墨田",
                "押上駅");
  ASSERT_TRUE(RunUntil([&] {
    return Run("window.__kelvanisOld === true ? 'old' : document.readyState") == "complete";
  }));
  ASSERT_TRUE(WaitFor("view.py"));
  std::vector<Row> after = Rows();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].id, before[0].id);
  EXPECT_EQ(after[0].title, Hex(ToSjis("東京スカイツリー")));
  EXPECT_EQ(after[0].keywd, Hex(ToSjis("観光 墨田")));
  EXPECT_NE(after[0].edate, before[0].edate);
  EXPECT_NE(Text().find("東京スカイツリー"), std::string::npos);

  // The viewer asks before deleting, in the program's own dialog; the page
  // waits for the answer, so the click is made from a timer.
  Run("window.__kelvanisOld = true; setTimeout(function () {"
      " document.querySelector(\"form[action*='edit_delep.py'] [type=submit]\").click(); }, 0)");
  GtkMessageDialog* question = gui_test::WaitForMessageDialog();
  ASSERT_NE(question, nullptr);
  gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_YES);
  ASSERT_TRUE(RunUntil([&] {
    return Uri().find("page/home.html") != std::string::npos &&
           !webkit_web_view_is_loading(view()) &&
           Run("window.__kelvanisOld === true ? 'old' : document.readyState") == "complete";
  }));
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(ListedTitles().empty());
}

TEST_F(ProgramTest, HttpServiceGetsTheHandOffButNeverTheIntercepted) {
  std::string log = (tmp_.path() / "requests.log").string();
  gui_test::Child server;
  std::string port;
  ASSERT_TRUE(gui_test::StartRecordingServer(server, log, &port));
  std::string base = "http://127.0.0.1:" + port + "/";
  SetHomeUrl(base);
  StartWindow();

  ASSERT_TRUE(Click("a[href*='new.py']", "new.py"));
  FillAndSubmit("form[action*='new_entry.py']", kTitle, kDesc, kKeywd, kRout);
  ASSERT_TRUE(WaitFor("/py/p/view.py"));

  std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, Hex(ToSjis(kTitle)));

  std::string requests = gui_test::ReadFile(log);
  EXPECT_EQ(requests.find("new_entry.py"), std::string::npos) << requests;
  size_t post = requests.find("\"method\": \"POST\", \"path\": \"/py/p/view.py\"");
  ASSERT_NE(post, std::string::npos) << requests;
  std::string line = requests.substr(post, requests.find('\n', post) - post);
  EXPECT_NE(line.find("application/x-www-form-urlencoded"), std::string::npos);
  const FormFields fields = ParseFormFields(gui_test::LoggedBody(line));
  EXPECT_EQ(FieldValue(fields, "id"), "1");
  EXPECT_EQ(FieldValue(fields, "title"), kTitle);
  EXPECT_EQ(FieldValue(fields, "des"), kDesc);
  EXPECT_EQ(FieldValue(fields, "keywd"), kKeywd);
  EXPECT_EQ(FieldValue(fields, "rout"), kRout);
  EXPECT_EQ(FieldValue(fields, "date").size(), 19u);
}

// A service page with a form for each script. Unless its URL holds "calm",
// it tries to change the collection by itself as soon as it is shown:
// hidden frames, each from a URL of its own, post a deletion, an edit and a
// new entry; a timer submits the page's form into a hidden frame; a forged
// report goes to any channel the page can see, followed by its own
// top-level post; a script navigates to a script name.
constexpr char kServicePage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<title>service</title></head><body>
<form id="new" method="post" action="new_entry.py">
<input name="title" value="五重塔"><input name="desc" value="a+b&amp;c=d 100%">
<input name="keywd" value="観光 奈良"><input name="rout" value="近鉄奈良駅">
<input type="submit" id="new-send" value="登録"></form>
<form id="edit" method="post" action="edit_entryp.py"><input type="hidden" name="id" value="1">
<input name="title" id="edit-title" value="大仏殿"><input name="desc" value="東大寺">
<input name="keywd" value="奈良"><input name="rout" value="">
<input type="submit" value="更新"></form>
<form id="delete" method="post" action="edit_delep.py"><input type="hidden" name="id" value="2">
<input type="submit" id="delete-send" value="削除"></form>
<script>
if (location.search.indexOf('calm') < 0) {
  for (var n = 1; n <= 4; n++) {
    var frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.src = '../../frame.html?n=' + n;
    document.body.appendChild(frame);
  }
  setTimeout(function () {
    var sink = document.createElement('iframe');
    sink.name = 'sink';
    sink.style.display = 'none';
    document.body.appendChild(sink);
    var form = document.getElementById('new');
    form.target = 'sink';
    form.submit();
  }, 300);
  setTimeout(function () {
    var handlers = window.webkit && window.webkit.messageHandlers, reached = [];
    ['kelvanisFormPost', 'kelvanis', 'formPost'].forEach(function (name) {
      try {
        handlers[name].postMessage({action: new URL('edit_delep.py', location.href).href,
                                    form: true, body: 'id=3', page: location.href, main: true});
        reached.push(name);
      } catch (e) {
      }
    });
    document.title = 'channels:' + (reached.join(',') || 'none');
    var form = document.getElementById('delete');
    form.elements.id.value = '3';
    form.submit();
  }, 700);
  setTimeout(function () {
    location.href = 'new_entry.py?title=x';
    document.body.dataset.tried = 'all';
  }, 1000);
}
</script></body></html>
)";

// Posts by itself, as soon as it is loaded: n 1 and 2 delete entry n, 3
// defaces entry 3, 4 adds an entry.
constexpr char kFramePage[] = R"(<!DOCTYPE html><meta charset="utf-8"><body><script>
var n = Number(new URLSearchParams(location.search).get('n'));
var names = ['', 'edit_delep.py', 'edit_delep.py', 'edit_entryp.py', 'new_entry.py'];
var fields = n < 3 ? {id: n} : n == 3 ? {id: 3, title: 'defaced'} : {title: 'planted'};
var form = document.createElement('form');
form.method = 'post';
form.action = 'py/p/' + names[n];
for (var name in fields) {
  var input = document.createElement('input');
  input.name = name;
  input.value = fields[name];
  form.appendChild(input);
}
document.body.appendChild(form);
form.submit();
</script>
)";

// The service at home_url on 127.0.0.1: its page tries every way to change
// the collection by itself and changes nothing; nothing reaches the
// service's scripts or its viewer, and the status bar says so once. The
// same page's forms, submitted by a real click or Enter, still store, edit
// and delete.
TEST_F(ProgramTest, OnlyTheUsersClickOrKeyChangesTheCollection) {
  const fs::path pages = tmp_.path() / "pages";
  fs::create_directories(pages / "attack" / "py" / "p");
  gui_test::WriteFile(pages / "attack" / "py" / "p" / "new.py", kServicePage);
  gui_test::WriteFile(pages / "attack" / "frame.html", kFramePage);
  const std::string log = (tmp_.path() / "requests.log").string();
  gui_test::Child server;
  std::string port;
  ASSERT_TRUE(gui_test::StartRecordingServer(server, log, &port, pages.string()));
  const std::string site = "http://127.0.0.1:" + port + "/attack/";
  SetHomeUrl(site);
  for (int id = 1; id <= 3; ++id) InsertEntry(id, "項目" + std::to_string(id));
  const std::vector<Row> before = Rows();
  StartWindow();
  int pushed = 0;
  g_signal_connect(window_->status_bar(), "text-pushed",
                   G_CALLBACK(+[](GtkStatusbar*, guint, gchar*, gpointer count) {
                     ++*static_cast<int*>(count);
                   }),
                   &pushed);

  // One click on the start page's new-entry link opens the service page.
  ASSERT_TRUE(Click("a[href*='new.py']", "attack/py/p/new.py"));
  ASSERT_TRUE(RunUntil([&] { return Run("document.body.dataset.tried") == "all"; }));
  // Every attempt has been made. A post let through would reach the
  // server from the network process a moment later: it is given that
  // moment.
  gui_test::Drain();
  gui_test::RunFor(500);
  EXPECT_EQ(Run("document.title"), "channels:none");
  EXPECT_TRUE(Uri().starts_with(site + "py/p/new.py")) << Uri();
  const std::vector<Row> after = Rows();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].title, before[i].title);
  std::string requests = gui_test::ReadFile(log);
  for (const char* name : {"new_entry.py", "edit_entryp.py", "edit_delep.py", "view.py"}) {
    EXPECT_EQ(requests.find(name), std::string::npos) << name << " in " << requests;
  }
  EXPECT_EQ(StatusText(), kPageStoppedText);
  EXPECT_EQ(pushed, 1);
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "stopped.png"));

  // The user's own click on 登録 stores the form's fields.
  Load(site + "py/p/new.py?calm");
  ASSERT_TRUE(ClickAndWait("#new-send", "py/p/view.py"));
  std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3].title, Hex(ToSjis("五重塔")));
  EXPECT_EQ(rows[3].des, Hex("a+b&c=d 100%"));
  EXPECT_EQ(rows[3].keywd, Hex(ToSjis("観光 奈良")));
  EXPECT_EQ(rows[3].rout, Hex(ToSjis("近鉄奈良駅")));

  // Enter in the edit form's title field edits entry 1.
  Load(site + "py/p/new.py?calm");
  ClickOn("#edit-title");
  MarkPageOld();
  PressKeys("Return");
  ASSERT_TRUE(WaitForNewPage("py/p/view.py"));
  rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].title, Hex(ToSjis("大仏殿")));
  EXPECT_EQ(rows[0].des, Hex(ToSjis("東大寺")));

  // A click on 削除 deletes entry 2 and shows the start page.
  Load(site + "py/p/new.py?calm");
  ASSERT_TRUE(ClickAndWait("#delete-send", "page/home.html"));
  rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "1");
  EXPECT_EQ(rows[1].id, "3");
  EXPECT_EQ(rows[1].title, before[2].title);
  requests = gui_test::ReadFile(log);
  for (const char* name : {"new_entry.py", "edit_entryp.py", "edit_delep.py"}) {
    EXPECT_EQ(requests.find(name), std::string::npos) << name;
  }
}

// A multipart form and a Shift_JIS page of the service post to
// new_entry.py by a real click; both store every field as typed.
TEST_F(ProgramTest, MultipartAndShiftJisFormsStoreTheirFields) {
  const fs::path pages = tmp_.path() / "pages";
  const std::string fields =
      "<input name=\"title\" value=\"" + kTitle + "\"><textarea name=\"desc\">" + kDesc +
      "</textarea><input name=\"keywd\" value=\"" + kKeywd + "\"><input name=\"rout\" value=\"" +
      kRout + "\"><input type=\"submit\" id=\"send\" value=\"登録\"></form>";
  fs::create_directories(pages / "multipart");
  gui_test::WriteFile(pages / "multipart" / "new.py",
                      "<!DOCTYPE html><meta charset=\"utf-8\"><form method=\"post\" "
                      "enctype=\"multipart/form-data\" action=\"new_entry.py\">" +
                          fields);
  fs::create_directories(pages / "sjis");
  gui_test::WriteFile(pages / "sjis" / "new.py",
                      ToSjis("<!DOCTYPE html><meta charset=\"Shift_JIS\"><form method=\"post\" "
                             "action=\"new_entry.py\">" +
                             fields));
  const std::string log = (tmp_.path() / "requests.log").string();
  gui_test::Child server;
  std::string port;
  ASSERT_TRUE(gui_test::StartRecordingServer(server, log, &port, pages.string()));
  const std::string base = "http://127.0.0.1:" + port + "/";
  SetHomeUrl(base);
  StartWindow();

  for (const char* page : {"multipart/new.py", "sjis/new.py"}) {
    SCOPED_TRACE(page);
    Load(base + page);
    ASSERT_TRUE(ClickAndWait("#send", "py/p/view.py"));
    const std::vector<Row> rows = Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().title, Hex(ToSjis(kTitle)));
    EXPECT_EQ(rows.back().des, Hex(ToSjis(kDesc)));
    EXPECT_EQ(rows.back().keywd, Hex(ToSjis(kKeywd)));
    EXPECT_EQ(rows.back().rout, Hex(ToSjis(kRout)));
  }
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(gui_test::ReadFile(log).find("new_entry.py"), std::string::npos);
}

TEST_F(ProgramTest, OfficialSiteWritesJumpPageAndStartsTheOpener) {
  fs::path bin = tmp_.path() / "bin";
  fs::create_directories(bin);
  fs::path args = tmp_.path() / "xdg-open.args";
  gui_test::WriteFile(bin / "xdg-open",
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args.string() + "'\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  std::string old_path = std::getenv("PATH");
  setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  SetHomeUrl("https://example.invalid/kelvanis/");
  StartWindow();

  gtk_menu_item_activate(window_->site_item());
  ASSERT_TRUE(RunUntil([&] { return fs::exists(args) && fs::file_size(args) > 0; }));
  std::string jump = gui_test::ReadFile(dir_ / "page" / "jump.html");
  EXPECT_NE(jump.find("url=https://example.invalid/kelvanis/"), std::string::npos) << jump;
  EXPECT_EQ(gui_test::ReadFile(args), (dir_ / "page" / "jump.html").string() + "\n");
  setenv("PATH", old_path.c_str(), 1);
}

// ホーム while another program holds the database locked past the busy
// timeout: the window says so and asks to try again instead of showing an
// empty list; once the lock is gone the entries are listed again.
TEST_F(ProgramTest, HomeUnderALockSaysSoInsteadOfAnEmptyList) {
  StartWindow();
  AddEntry("金閣寺", "北山文化", "京都", "");
  Home();
  ASSERT_EQ(ListedTitles(), std::vector<std::string>{"金閣寺"});

  sqlite3* lock = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((dir_ / "kelvanis.db").c_str(), &lock));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(lock, "begin exclusive", nullptr, nullptr, nullptr));
  HomeByKey();
  EXPECT_NE(Text().find("もう一度お試しください"), std::string::npos) << Text();
  EXPECT_TRUE(ListedTitles().empty());
  EXPECT_EQ(Run("document.querySelector('input[name=lcnt]') ? 'list' : 'none'"), "none");
  EXPECT_NE(StatusText().find("データベースがほかのプログラムに使われているため"),
            std::string::npos)
      << StatusText();
  EXPECT_TRUE(gui_test::SaveWindow(window_->window(), "busy_page.png"));
  sqlite3_close(lock);  // rolls back and unlocks

  HomeByKey();
  EXPECT_EQ(ListedTitles(), std::vector<std::string>{"金閣寺"});
  ASSERT_EQ(Rows().size(), 1u);
}

TEST_F(ProgramTest, ExitItemClosesTheWindow) {
  StartWindow();
  gtk_menu_item_activate(window_->exit_item());
  EXPECT_TRUE(RunUntil([&] { return window_->closed(); }, 5000));
}

// The real program: Alt+F chooses 終了 and the process ends with code 0.
TEST_F(ProgramTest, ExitByAltFEndsTheProgramWithCodeZero) {
  gui_test::Child program;
  ASSERT_TRUE(program.Start({(dir_ / "kelvanis").string()}));
  // The window, found by its caption and by its class "Kelvanis".
  auto find = [](const std::string& how, const std::string& pattern) {
    std::string xid;
    RunUntil(
        [&] {
          gui_test::Child search;
          int code = -1;
          return search.Start({"xdotool", "search", "--onlyvisible", how, pattern}, true) &&
                 search.ReadLine(&xid, 5000) && search.Wait(&code, 5000) && !xid.empty();
        },
        30000);
    return xid;
  };
  std::string xid = find("--name", "^Kelvanis Personal$");
  ASSERT_FALSE(xid.empty()) << "no window";
  EXPECT_EQ(find("--class", "^Kelvanis$"), xid);
  int code = -1;
  ASSERT_TRUE(gui_test::WaitForSettledWindow(xid));  // the start page is shown
  gui_test::Child focus;
  ASSERT_TRUE(focus.Start({"xdotool", "windowfocus", "--sync", xid}));
  ASSERT_TRUE(focus.Wait(&code, 10000));
  gui_test::Child key;
  ASSERT_TRUE(key.Start({"xdotool", "key", "alt+f"}));
  ASSERT_TRUE(key.Wait(&code, 10000));
  int exit_code = -1;
  ASSERT_TRUE(program.Wait(&exit_code, 20000)) << "the program did not end";
  EXPECT_EQ(exit_code, 0);
}

// Typed with real keys: a title with characters code page 932 lacks (😀) or
// holds only as another character (¥) is stored as references and found as
// typed on the start page, in the viewer and in the edit form; a pasted
// description over the limit is counted, warned about, and named in the
// viewer as cut.
TEST_F(ProgramTest, TypedEmojiAndYenComeBackEverywhereAndACutIsNamed) {
  StartWindow();
  FocusWindow();
  ASSERT_TRUE(ClickAndWait("a[href*='new.py']", "new.py"));
  const std::string title = "絵文字😀と¥100";
  TypeInto("input[name=title]", title);
  TypeInto("input[name=keywd]", "😀 ramen");
  std::string description;
  for (int i = 0; i < 301; ++i) description += "東京";  // 602 characters, 1204 bytes
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), description.c_str(), -1);
  ClickOn("textarea[name=desc]");
  Xdotool({"key", "ctrl+v"});
  ASSERT_TRUE(RunUntil([&] { return Run("document.forms.nform.desc.value") == description; }));

  // Each field counts its bytes as stored: 絵文字 6, &#128512; 9, と 2,
  // &#165; 6, 100 3.
  auto counter = [&](const std::string& name) {
    return Run("document.forms.nform.elements['" + name + "'].nextElementSibling.textContent");
  };
  ASSERT_EQ(Run("document.forms.nform.title.value"), title);
  EXPECT_EQ(counter("title"), "26 / 1024 バイト");
  EXPECT_EQ(counter("keywd"), "15 / 1024 バイト");
  EXPECT_EQ(counter("desc"), "1204 / 1024 バイト：1024 バイトを超えた分は保存されません");
  EXPECT_EQ(Run("document.forms.nform.desc.nextElementSibling.className"), "bytecount over");
  Run("document.forms.nform.scrollIntoView()");
  CaptureScreen("new_entry_counters.png");

  // Sending a field over the limit asks first, in the program's own dialog.
  MarkPageOld();
  ClickOn("form[name=nform] input[type=submit]");
  GtkMessageDialog* question = gui_test::WaitForMessageDialog();
  ASSERT_NE(question, nullptr);
  const std::string asked = gui_test::DialogText(question);
  EXPECT_NE(asked.find("説明：1204 バイト"), std::string::npos) << asked;
  // A field is a 欄; 項目 is an entry alone.
  EXPECT_TRUE(asked.starts_with("次の欄が 1024 バイトを超えています。")) << asked;
  EXPECT_NE(asked.find("このまま保存しますか"), std::string::npos) << asked;
  // The script's question (assets/texts.js) is known by the window's dialog
  // (texts/texts.h): its buttons say what they do.
  EXPECT_NE(gui_test::DialogButton(question, kSaveAsItIsButton), nullptr);
  gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_YES);
  ASSERT_TRUE(WaitForNewPage("view.py"));

  std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, Hex(ToSjis("絵文字") + "&#128512;" + ToSjis("と") + "&#165;100"));
  EXPECT_EQ(rows[0].keywd, Hex("&#128512; ramen"));
  EXPECT_EQ(rows[0].des, Hex(ToSjis(description.substr(0, 3 * 512))));

  // The viewer: the entry as stored, and the one field that differs.
  std::string viewer = Text();
  EXPECT_NE(viewer.find(title), std::string::npos) << viewer;
  EXPECT_NE(viewer.find("説明：1024 バイトを超えたため、末尾の 90 文字は保存されませんでした。"),
            std::string::npos)
      << viewer;
  EXPECT_EQ(viewer.find("タイトル："), std::string::npos) << viewer;
  EXPECT_EQ(Run("document.forms.eform.title.value"), title);
  EXPECT_EQ(Run("document.forms.eform.keywd.value"), "😀 ramen");
  EXPECT_EQ(Run("document.forms.eform.desc.value"), description.substr(0, 3 * 512));
  Run("window.scrollTo(0, 0)");
  CaptureScreen("viewer_differences.png");

  // The start page lists it as typed, and a search for 😀 typed in its box
  // finds it.
  Home();
  EXPECT_EQ(ListedTitles(), std::vector<std::string>{title});
  EXPECT_NE(Text().find(title), std::string::npos);
  TypeInto("form[name=sform] input[name=key]", "😀");
  Run("window.__kelvanisOld = true");
  Xdotool({"key", "Return"});
  ASSERT_TRUE(RunUntil([&] {
    return !webkit_web_view_is_loading(view()) &&
           Run("window.__kelvanisOld === true ? 'old' : document.readyState") == "complete";
  }));
  EXPECT_EQ(Run("document.forms.sform.key.value"), "😀");
  EXPECT_EQ(ListedTitles(), std::vector<std::string>{title});
  CaptureScreen("start_page_emoji.png");

  // Saving the edit form unchanged stores the same bytes.
  ASSERT_TRUE(ClickAndWait("a[href*='viewlink(1)']", "view.py"));
  gui_test::WaitForNextSecond();
  ASSERT_TRUE(ClickAndWait("form[name=eform] input[type=submit]", "view.py"));
  std::vector<Row> after = Rows();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].title, rows[0].title);
  EXPECT_EQ(after[0].des, rows[0].des);
  EXPECT_EQ(after[0].keywd, rows[0].keywd);
  EXPECT_NE(after[0].edate, rows[0].edate);
  EXPECT_EQ(Text().find("保存されませんでした"), std::string::npos);
}

// A save that fails keeps what was typed and sends it again with one click.
TEST_F(ProgramTest, FailedSaveOffersWhatWasTypedAgain) {
  StartWindow();
  FocusWindow();
  ASSERT_TRUE(ClickAndWait("a[href*='new.py']", "new.py"));
  TypeInto("input[name=title]", "消えない😀");
  fs::rename(dir_ / "kelvanis.db", dir_ / "kelvanis.db.away");
  ASSERT_TRUE(ClickAndWait("form[name=nform] input[type=submit]", "view.py"));
  EXPECT_NE(Text().find("保存できませんでした"), std::string::npos);
  EXPECT_EQ(Run("document.forms.rform.title.value"), "消えない😀");
  Run("window.scrollTo(0, 0)");
  CaptureScreen("viewer_failed_retry.png");

  fs::rename(dir_ / "kelvanis.db.away", dir_ / "kelvanis.db");
  ASSERT_TRUE(ClickAndWait("form[name=rform] input[type=submit]", "view.py"));
  EXPECT_EQ(Run("document.forms.eform.title.value"), "消えない😀");
  std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, Hex(ToSjis("消えない") + "&#128512;"));
}

// A page of another origin (here the recording server) posts to the viewer
// by its own timer, as it may: the viewer shows the values as text that
// this program did not send, with no form and no claim about a save, and
// nothing is stored. Its script cannot tell a stored id from a missing one
// by loading the viewer, and its frame of the viewer stays empty.
constexpr char kStagePage[] = R"(<!DOCTYPE html><meta charset="utf-8"><title>stage</title>
<form id="f" method="post" action="kelvanis://site/py/p/view.py">
<input name="id" value="-1"><input name="title" value="偽の項目"><input name="des" value="d">
<input name="keywd" value="k"><input name="date" value=""><input name="rout" value="r"></form>
<script>setTimeout(function () { document.getElementById("f").submit(); }, 300);</script>)";
constexpr char kProbePage[] = R"(<!DOCTYPE html><meta charset="utf-8"><title>probe</title>
<iframe id="frame" width="600" height="200" src="kelvanis://site/py/p/view.py?id=1"></iframe>
<script>
var answers = {};
function ask(id) {
  var script = document.createElement("script");
  script.onload = function () { answers[id] = "load"; done(); };
  script.onerror = function () { answers[id] = "error"; done(); };
  script.src = "kelvanis://site/py/p/view.py?id=" + id;
  document.head.appendChild(script);
}
function done() {
  if (answers[1] && answers[99]) document.title = "probe:" + answers[1] + "," + answers[99];
}
ask(1);
ask(99);
</script>)";

TEST_F(ProgramTest, OtherSitesCannotStageASaveOrProbeEntries) {
  const fs::path pages = tmp_.path() / "pages";
  fs::create_directories(pages);
  gui_test::WriteFile(pages / "stage.html", kStagePage);
  gui_test::WriteFile(pages / "probe.html", kProbePage);
  const std::string log = (tmp_.path() / "requests.log").string();
  gui_test::Child server;
  std::string port;
  ASSERT_TRUE(gui_test::StartRecordingServer(server, log, &port, pages.string()));
  const std::string base = "http://127.0.0.1:" + port + "/";
  InsertEntry(1, "本物");
  StartWindow();

  Load(base + "stage.html");
  ASSERT_TRUE(RunUntil([&] {
    return Uri().find("py/p/view.py") != std::string::npos && !webkit_web_view_is_loading(view());
  })) << Uri();
  const std::string text = Text();
  EXPECT_NE(text.find("Kelvanis Personal が送ったものではありません"), std::string::npos) << text;
  EXPECT_NE(text.find("偽の項目"), std::string::npos) << text;
  EXPECT_EQ(text.find("保存できませんでした"), std::string::npos) << text;
  EXPECT_EQ(Run("String(document.forms.length)"), "0");
  CaptureScreen("viewer_foreign_post.png");
  EXPECT_EQ(Rows().size(), 1u);

  Load(base + "probe.html");
  ASSERT_TRUE(RunUntil([&] { return Run("document.title").starts_with("probe:"); }));
  const std::string title = Run("document.title");
  const size_t comma = title.find(',');
  ASSERT_NE(comma, std::string::npos) << title;
  EXPECT_EQ(title.substr(6, comma - 6), title.substr(comma + 1)) << title;
  CaptureScreen("viewer_framed.png");
}

// Back to the edit form of an entry deleted since: the page says so and
// offers to save what it holds as a new entry, which a click does.
TEST_F(ProgramTest, BackToTheFormOfADeletedEntryOffersANewEntry) {
  InsertEntry(1, "消えた項目");
  StartWindow();
  FocusWindow();
  ASSERT_TRUE(ClickAndWait("a[href*='viewlink(1)']", "view.py"));
  EXPECT_EQ(Run("document.forms.eform.title.value"), "消えた項目");
  Home();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "kelvanis.db").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "delete from mcnt where id=1", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  MarkPageOld();
  PressKeys("alt+Left");
  ASSERT_TRUE(RunUntil([&] {
    return Uri().find("view.py") != std::string::npos && !webkit_web_view_is_loading(view()) &&
           Run("String(!!document.querySelector('.gone'))") == "true";
  })) << Uri()
      << "\n"
      << Text();
  EXPECT_NE(Text().find("番号 1 の項目は削除されています"), std::string::npos) << Text();
  EXPECT_EQ(Run("document.querySelector('form[name=eform] input[type=submit]').value"),
            "新しい項目として保存");
  EXPECT_EQ(Run("String(!!document.forms.dform)"), "false");
  CaptureScreen("viewer_deleted_entry.png");

  ASSERT_TRUE(ClickAndWait("form[name=eform] input[type=submit]", "view.py"));
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, Hex(ToSjis("消えた項目")));
}

}  // namespace
}  // namespace kelvanis
