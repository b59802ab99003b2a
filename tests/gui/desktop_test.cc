// The window as a desktop program among others, driven with real keys and
// clicks through xdotool on a fresh copy of the program folder: the list of
// keys and the About dialog, Ctrl+N and Ctrl+S, the desktop's dark
// preference (GTK's own and the settings portal's), narrow windows, the
// built-in icon and the page 公式ホームページ shows without a web address.
// Each new screen is saved in the build folder; a run with GDK_SCALE=2
// saves its pictures with "-scale2" in their names.
#include <arpa/inet.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/about_dialog.h"
#include "app/gtk_window.h"
#include "app/page_dialogs.h"
#include "app/shortcuts.h"
#include "app/shortcuts_window.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/window_fixture.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using gui_test::ClickElement;
using gui_test::ClickWidget;
using gui_test::DialogButton;
using gui_test::PressKeys;
using gui_test::RunUntil;
using gui_test::TypeText;
using gui_test::WaitForMessageDialog;

// The picture's name for this run: "name-scale2.png" under GDK_SCALE=2.
std::string Shot(const std::string& name) {
  const char* scale = std::getenv("GDK_SCALE");
  if (scale == nullptr || std::string(scale) == "1") return name + ".png";
  return name + "-scale" + scale + ".png";
}

// The mapped toplevel of `type`, null when there is none.
GtkWindow* Shown(GType type) {
  GtkWindow* shown = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) &&
        gtk_widget_get_mapped(GTK_WIDGET(item->data)))
      shown = GTK_WINDOW(item->data);
  }
  g_list_free(toplevels);
  return shown;
}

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

class DesktopTest : public gui_test::WindowFixture {
 protected:
  void TearDown() override {
    WindowFixture::TearDown();
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    gui_test::Drain();
  }

  bool Keys(const std::string& keys, const std::string& part) {
    Mark();
    return PressKeys(top(), keys) && FreshPage(part);
  }

  // Notes in the page every key that reaches it but a modifier's own, for
  // SeenKeys().
  void WatchKeys() {
    Run("window.__kelvanisKeys = [];"
        "addEventListener('keydown', function (e) {"
        "  if (['Control', 'Shift', 'Alt', 'Meta'].indexOf(e.key) >= 0) return;"
        "  window.__kelvanisKeys.push((e.ctrlKey ? 'ctrl+' : '') + e.key); }, true)");
  }
  // The keys the page has seen since WatchKeys, e.g. "ctrl+s ctrl+Enter".
  std::string SeenKeys() { return Run("window.__kelvanisKeys.join(' ')"); }

  std::string Titles() {
    sqlite3* db = nullptr;
    std::string titles;
    if (sqlite3_open((dir_ / "kelvanis.db").c_str(), &db) == SQLITE_OK) {
      sqlite3_exec(
          db, "select title from mcnt order by id",
          +[](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += std::string(values[0] ? values[0] : "") + ";";
            return 0;
          },
          &titles, nullptr);
    }
    sqlite3_close(db);
    return titles;
  }

  bool AddWithTool(const std::string& form) { return Tool({"add", form}) != "(failed)"; }

  // Whether the page on show fits the view's width: no sideways scrolling.
  std::string Overflow() {
    return Run(
        "(function () { var e = document.documentElement;"
        " return e.scrollWidth > e.clientWidth ? e.scrollWidth + ' > ' + e.clientWidth : ''; })()");
  }
};

TEST_F(DesktopTest, ShortcutsWindowAndAboutDialogOpenByKeys) {
  StartWindow();
  // F1 lists every key of the one table.
  ASSERT_TRUE(PressKeys(top(), "F1"));
  GtkWindow* keys = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (keys = Shown(GTK_TYPE_SHORTCUTS_WINDOW)) != nullptr; }));
  EXPECT_EQ(std::string(gtk_window_get_title(keys)), kShortcutsTitle);
  EXPECT_EQ(gtk_window_get_transient_for(keys), window_->window());
  gui_test::SaveScreen(Shot("shortcuts-window"));
  ASSERT_TRUE(PressKeys(GTK_WIDGET(keys), "Escape"));
  ASSERT_TRUE(RunUntil([] { return Shown(GTK_TYPE_SHORTCUTS_WINDOW) == nullptr; }));
  // Ctrl+? as well.
  ASSERT_TRUE(PressKeys(top(), "ctrl+question"));
  ASSERT_TRUE(RunUntil([&] { return (keys = Shown(GTK_TYPE_SHORTCUTS_WINDOW)) != nullptr; }));
  ASSERT_TRUE(PressKeys(GTK_WIDGET(keys), "Escape"));
  ASSERT_TRUE(RunUntil([] { return Shown(GTK_TYPE_SHORTCUTS_WINDOW) == nullptr; }));

  // ヘルプ (Alt+E) > Kelvanis について (A).
  ASSERT_TRUE(PressKeys(top(), "alt+e"));
  gui_test::SaveScreen(Shot("help-menu"));
  ASSERT_TRUE(PressKeys(top(), "a"));
  GtkWindow* shown = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (shown = Shown(GTK_TYPE_ABOUT_DIALOG)) != nullptr; }));
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(shown);
  EXPECT_EQ(std::string(gtk_window_get_title(shown)), kAboutTitle);
  EXPECT_EQ(std::string(gtk_about_dialog_get_program_name(about)), "Kelvanis Personal");
  EXPECT_NE(std::string(gtk_about_dialog_get_comments(about)).find("ケルヴァニス パーソナル"),
            std::string::npos);
  EXPECT_EQ(std::string(gtk_about_dialog_get_version(about)), KELVANIS_VERSION);
  // The words around the licence are the program's own, in Japanese.
  EXPECT_EQ(gtk_about_dialog_get_license_type(about), GTK_LICENSE_CUSTOM);
  const std::string licence = gtk_about_dialog_get_license(about);
  EXPECT_TRUE(licence.starts_with(kLicenceNotice)) << licence;
  EXPECT_NE(licence.find("Permission is hereby granted"), std::string::npos);
  EXPECT_EQ(gtk_about_dialog_get_website(about), nullptr);  // the project has no site yet
  EXPECT_NE(gtk_about_dialog_get_logo(about), nullptr);     // the built-in icon
  gui_test::SaveScreen(Shot("about-dialog"));
  ASSERT_TRUE(PressKeys(GTK_WIDGET(shown), "Escape"));
  EXPECT_TRUE(RunUntil([] { return Shown(GTK_TYPE_ABOUT_DIALOG) == nullptr; }));
}

TEST_F(DesktopTest, CtrlNOpensTheFormAndCtrlSSavesItOnlyOnTheLocalService) {
  StartWindow();
  // Ctrl+N: the new-entry form, the cursor in タイトル; Ctrl+S saves it as
  // its button does, and the guard lets the user's key through.
  ASSERT_TRUE(Keys("ctrl+n", "py/p/new.py"));
  ASSERT_TRUE(RunUntil([&] { return Run("document.activeElement.name") == "title"; }, 5000));
  ASSERT_TRUE(TypeText(top(), "Tokyo"));
  ASSERT_TRUE(WaitForTyped("Tokyo"));
  gui_test::SaveScreen(Shot("ctrl-n-form"));
  ASSERT_TRUE(Keys("ctrl+s", "py/p/view.py"));
  EXPECT_EQ(Titles(), "546f6b796f;");
  EXPECT_NE(Text().find("Tokyo"), std::string::npos);
  gui_test::SaveScreen(Shot("ctrl-s-saved"));

  // The edit form: Ctrl+Enter saves the change.
  ASSERT_TRUE(ClickField("form[name=eform] input[name=title]"));
  ASSERT_TRUE(PressKeys(top(), "End"));
  ASSERT_TRUE(TypeText(top(), "2"));
  ASSERT_TRUE(WaitForTyped("Tokyo2"));
  ASSERT_TRUE(Keys("ctrl+Return", "py/p/view.py"));
  EXPECT_EQ(Titles(), "546f6b796f32;");

  // Ctrl+N from a changed form asks first, with buttons that say what they do.
  ASSERT_TRUE(ClickField("form[name=eform] input[name=title]"));
  ASSERT_TRUE(TypeText(top(), "x"));
  ASSERT_TRUE(RunUntil([&] { return Run("document.body.dataset.dirty") == "1"; }, 5000));
  ASSERT_TRUE(PressKeys(top(), "ctrl+n"));
  GtkMessageDialog* dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(gui_test::DialogText(dialog), kSaveBeforeMovingQuestion);
  GtkWidget* leave = DialogButton(dialog, kLeaveUnsaved);
  ASSERT_NE(leave, nullptr);
  EXPECT_TRUE(
      gtk_style_context_has_class(gtk_widget_get_style_context(leave), "destructive-action"));
  EXPECT_NE(DialogButton(dialog, kSaveAndMove), nullptr);
  gui_test::SaveScreen(Shot("ctrl-n-question"));
  ASSERT_TRUE(ClickWidget(DialogButton(dialog, kCancelButton)));
  // The answer is handled as the question goes.
  ASSERT_TRUE(gui_test::WaitForNoMessageDialog());
  gui_test::Drain();
  EXPECT_NE(Uri().find("view.py"), std::string::npos);
  EXPECT_FALSE(webkit_web_view_is_loading(view()));
  ASSERT_TRUE(PressKeys(top(), "ctrl+n"));
  dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  Mark();
  ASSERT_TRUE(ClickWidget(DialogButton(dialog, kLeaveUnsaved)));
  ASSERT_TRUE(FreshPage("py/p/new.py"));
  EXPECT_EQ(Titles(), "546f6b796f32;");

  // Elsewhere Ctrl+S does nothing: on the start page, and on a page of
  // another origin whose form is named and aimed like the service's.
  // The window passes the key on to the page when it does not act on it.
  ASSERT_TRUE(Keys("alt+h", "page/home.html"));
  WatchKeys();
  ASSERT_TRUE(PressKeys(top(), "ctrl+s"));
  EXPECT_TRUE(RunUntil([&] { return SeenKeys() == "ctrl+s"; }, 5000)) << SeenKeys();
  gui_test::Drain();
  EXPECT_NE(Uri().find("page/home.html"), std::string::npos);
  EXPECT_FALSE(webkit_web_view_is_loading(view()));
  gui_test::WriteFile(
      dir_ / "other.html",
      "<!DOCTYPE html><html><body><form name=\"nform\" method=\"POST\""
      " action=\"kelvanis://site/py/p/new_entry.py\">"
      "<input type=\"text\" name=\"title\" value=\"planted\"></form></body></html>");
  window_->browser().Navigate("file://" + (dir_ / "other.html").string());
  ASSERT_TRUE(gui_test::WaitForPage(view(), "other.html"));
  ASSERT_TRUE(ClickElement(view(), "input[name=title]"));
  WatchKeys();
  ASSERT_TRUE(PressKeys(top(), "ctrl+s ctrl+Return"));
  EXPECT_TRUE(RunUntil([&] { return SeenKeys() == "ctrl+s ctrl+Enter"; }, 5000)) << SeenKeys();
  gui_test::Drain();
  EXPECT_NE(Uri().find("other.html"), std::string::npos);
  EXPECT_FALSE(webkit_web_view_is_loading(view()));
  EXPECT_EQ(Titles(), "546f6b796f32;");
}

// A page of another origin asks in plain はい／いいえ, even with the words of
// the program's own delete question.
TEST_F(DesktopTest, OtherPagesQuestionsKeepPlainButtons) {
  gui_test::WriteFile(dir_ / "ask.html",
                      "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head><body>"
                      "<button id=\"ask\" onclick=\"document.title = 'answer:' +"
                      " confirm('「日記」を削除しますか？')\">ask</button></body></html>");
  StartWindow();
  window_->browser().Navigate("file://" + (dir_ / "ask.html").string());
  ASSERT_TRUE(gui_test::WaitForPage(view(), "ask.html"));
  ASSERT_TRUE(ClickElement(view(), "#ask"));
  GtkMessageDialog* dialog = WaitForMessageDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(DialogButton(dialog, "削除する(_D)"), nullptr);
  GtkWidget* yes = DialogButton(dialog, "はい(_Y)");
  ASSERT_NE(yes, nullptr);
  EXPECT_FALSE(
      gtk_style_context_has_class(gtk_widget_get_style_context(yes), "destructive-action"));
  ASSERT_TRUE(ClickWidget(DialogButton(dialog, "いいえ(_N)")));
  EXPECT_TRUE(RunUntil([&] { return Run("document.title") == "answer:false"; }, 5000));
}

TEST_F(DesktopTest, DarkPreferenceDarkensTheWindowAndEveryPage) {
  ASSERT_TRUE(
      AddWithTool("title=%E9%87%91%E9%96%A3%E5%AF%BA&desc=%E4%BA%AC%E9%83%BD%E3%81%AE%E5%AF%BA"
                  "&keywd=%E4%BA%AC%E9%83%BD+%E5%AF%BA&rout=%E9%A7%85%E2%86%92%E5%AF%BA"));
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  StartWindow();
  const char kDark[] = "matchMedia('(prefers-color-scheme: dark)').matches";
  const char kBackground[] = "getComputedStyle(document.body).backgroundColor";
  auto expect_dark = [&](const std::string& shot) {
    EXPECT_EQ(Run(kDark), "true") << Uri();
    EXPECT_EQ(Run(kBackground), "rgb(30, 31, 34)") << Uri();
    gui_test::SaveScreen(Shot(shot));
  };
  // The start page, searched, so that its marks and font colours show.
  ASSERT_TRUE(PressKeys(top(), "ctrl+f"));
  ASSERT_TRUE(TypeText(top(), "京都"));
  ASSERT_TRUE(Keys("Return", "key="));
  EXPECT_EQ(Run("getComputedStyle(document.querySelector('font[color=green]')).color"),
            "rgb(129, 201, 149)");
  expect_dark("dark-start");
  ASSERT_TRUE(Follow("a[href*='viewlink(1)']", "view.py"));
  expect_dark("dark-view");
  ASSERT_TRUE(Keys("ctrl+n", "new.py"));
  expect_dark("dark-new");
  ASSERT_TRUE(Keys("ctrl+k", "search.py"));
  ASSERT_TRUE(TypeText(top(), "kyouto"));
  ASSERT_TRUE(RunUntil([&] { return Run("document.querySelectorAll('li.hit').length") == "1"; }));
  expect_dark("dark-search");
  ASSERT_TRUE(Keys("alt+p", "about.html"));
  expect_dark("dark-info");
  // An error page, for a site that does not answer.
  window_->browser().Navigate("http://127.0.0.1:" + std::to_string(FreePort()) + "/");
  ASSERT_TRUE(RunUntil([&] { return Text().find("ページを表示できません") != std::string::npos; }));
  EXPECT_EQ(Run(kDark), "true");
  EXPECT_EQ(Run(kBackground), "rgb(30, 31, 34)");
  gui_test::SaveScreen(Shot("dark-error"));

  // Light again when the preference goes.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  ASSERT_TRUE(Keys("alt+h", "page/home.html"));
  EXPECT_TRUE(RunUntil([&] { return Run(kDark) == "false"; }, 5000));
  EXPECT_EQ(Run(kBackground), "rgb(255, 255, 255)");
}

// A settings portal on a private session bus: its colour scheme decides,
// at start and when it changes.
class FakePortal {
 public:
  explicit FakePortal(const fs::path& folder) {
    // A bus that starts no services (nor the accessibility bus), so that
    // nothing outlives the test.
    gui_test::WriteFile(folder / "bus.conf",
                        "<busconfig><type>session</type><listen>unix:dir=" + folder.string() +
                            "</listen><policy context=\"default\">"
                            "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                            "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                            "</policy></busconfig>");
    std::string address;
    if (!daemon_.Start({"dbus-daemon", "--config-file=" + (folder / "bus.conf").string(),
                        "--nofork", "--print-address"},
                       true) ||
        !daemon_.ReadLine(&address)) {
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // The program's own connection to this bus must not end the test
    // process when the bus goes at the end.
    session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session_) return;
    g_dbus_connection_set_exit_on_close(session_, FALSE);
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection_) return;
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.portal.Settings'>"
        "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method>"
        "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
          const char* space = nullptr;
          const char* key = nullptr;
          g_variant_get(parameters, "(&s&s)", &space, &key);
          auto* portal = static_cast<FakePortal*>(self);
          ++portal->reads_;
          g_dbus_method_invocation_return_value(
              invocation,
              g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(portal->scheme_))));
        },
        nullptr,
        nullptr,
        {}};
    registration_ =
        g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ready_ = owned != nullptr;
  }

  ~FakePortal() {
    if (connection_) {
      if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    if (session_) g_object_unref(session_);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    daemon_.Stop();
  }

  bool ready() const { return ready_; }
  int reads() const { return reads_; }
  void set_scheme(guint32 scheme) { scheme_ = scheme; }

  void Change(guint32 scheme) {
    scheme_ = scheme;
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                "color-scheme", g_variant_new_uint32(scheme)),
                                  nullptr);
  }

 private:
  gui_test::Child daemon_;
  GDBusConnection* session_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  guint32 scheme_ = 0;
  int reads_ = 0;
  bool ready_ = false;
};

TEST_F(DesktopTest, SettingsPortalsColourSchemeIsFollowed) {
  FakePortal portal(tmp_.path());
  ASSERT_TRUE(portal.ready());
  portal.set_scheme(1);  // dark
  StartWindow();
  const char kDark[] = "matchMedia('(prefers-color-scheme: dark)').matches";
  EXPECT_TRUE(RunUntil([&] { return Run(kDark) == "true"; }, 10000));
  EXPECT_EQ(portal.reads(), 1);
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  EXPECT_TRUE(dark);
  gui_test::SaveScreen(Shot("portal-dark"));
  portal.Change(2);  // light
  EXPECT_TRUE(RunUntil([&] { return Run(kDark) == "false"; }, 10000));
  portal.Change(1);
  EXPECT_TRUE(RunUntil([&] { return Run(kDark) == "true"; }, 10000));
}

TEST_F(DesktopTest, PagesFitNarrowWindows) {
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(AddWithTool(
        "title=%E3%81%A8%E3%81%A6%E3%82%82%E9%95%B7%E3%81%84%E3%82%BF%E3%82%A4%E3%83%88%E3%83%AB"
        "%E3%81%AE%E9%A0%85%E7%9B%AE%E3%81%A7%E3%81%99%E3%80%82%E3%81%A9%E3%81%93%E3%81%A7%E3%82"
        "%82%E6%8A%98%E3%82%8A%E8%BF%94%E3%81%97%E3%81%BE%E3%81%99&desc=https%3A%2F%2Fexample.jp"
        "%2Fa%2Fvery%2Flong%2Fpath%2Fwithout%2Fany%2Fspaces%2Fat%2Fall%2Fin%2Fit&keywd=%E6%97%85"
        "+%E5%AF%BA&rout=%E9%A7%85%E2%86%92%E5%AF%BA"));
  }
  StartWindow();
  // Half a 1366-pixel screen does not fit the test's screen twice over.
  const bool scaled = Shot("") != ".png";
  for (int width : {360, 683}) {
    if (scaled && width > 360) continue;
    SCOPED_TRACE(width);
    gtk_window_resize(window_->window(), width, 480);  // 960 screen pixels at GDK_SCALE=2
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_allocated_width(top()) == width; }, 5000))
        << gtk_widget_get_allocated_width(top());
    const std::string size = std::to_string(width);
    ASSERT_TRUE(Keys("alt+h", "page/home.html"));
    EXPECT_EQ(Overflow(), "");
    gui_test::SaveWindow(window_->window(), Shot("narrow-" + size + "-start"));
    ASSERT_TRUE(Keys("ctrl+n", "new.py"));
    EXPECT_EQ(Overflow(), "");
    gui_test::SaveWindow(window_->window(), Shot("narrow-" + size + "-new"));
    ASSERT_TRUE(Keys("alt+h", "page/home.html"));
    ASSERT_TRUE(Follow("a[href*='viewlink(1)']", "view.py"));
    EXPECT_EQ(Overflow(), "");
    gui_test::SaveWindow(window_->window(), Shot("narrow-" + size + "-edit"));
    ASSERT_TRUE(Keys("ctrl+k", "search.py"));
    ASSERT_TRUE(TypeText(top(), "tera"));
    ASSERT_TRUE(RunUntil([&] { return Run("document.querySelectorAll('li.hit').length") == "3"; }));
    EXPECT_EQ(Overflow(), "");
    gui_test::SaveWindow(window_->window(), Shot("narrow-" + size + "-search"));
  }
}

// Without an installed icon (a program folder), the window carries the
// program's own picture.
TEST_F(DesktopTest, ProgramFolderWindowHasTheIcon) {
  StartWindow();
  GdkPixbuf* icon = gtk_window_get_icon(window_->window());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 128);
  EXPECT_NE(gtk_window_get_default_icon_list(), nullptr);
}

// 公式ホームページ with the shipped settings: a page of the local service in
// the window that says what home_url means and where the settings are.
TEST_F(DesktopTest, OfficialSiteWithoutAWebAddressShowsThePageAboutIt) {
  StartWindow();
  ASSERT_TRUE(Keys("alt+p", "kelvanis://site/about.html"));
  const std::string text = Text();
  EXPECT_NE(text.find((dir_ / "kelvanis.ini").string()), std::string::npos) << text;
  EXPECT_NE(text.find((dir_ / "kelvanis.db").string()), std::string::npos) << text;
  EXPECT_NE(text.find("いまの値は kelvanis://site/ です"), std::string::npos) << text;
  EXPECT_NE(text.find("home_url=https://example.jp/kelvanis/"), std::string::npos) << text;
  EXPECT_EQ(gui_test::ShownMessageDialog(), nullptr);
  EXPECT_FALSE(fs::exists(dir_ / "page" / "jump.html"));
  gui_test::SaveScreen(Shot("official-site-info"));
}

}  // namespace
}  // namespace kelvanis
