/*
 * Gives each window test its own copy of the program folder under a temporary directory, opens the
 * program's window on it, and offers helpers that read the page, its URL and the status line. The
 * waiting helpers poll with RunUntil until a condition holds or time runs out. SetUp must run
 * before OpenWindow or StartWindow, and those must run before any helper that goes through view(),
 * top() or window_, since these dereference window_. Tool runs kelvanis-db on the same folder.
 */
#include "tests/gui/window_fixture.h"

// Last: X11's macros (None, Status) would break the headers above.
#include <gdk/gdkx.h>

namespace kelvanis::gui_test {

namespace fs = std::filesystem;

void WindowFixture::SetUp() {
  dir_ = tmp_.path() / "program";
  ASSERT_TRUE(CopyProgramFolder(dir_)) << "KELVANIS_PROGRAM_DIR not copied";
  fs::remove(dir_ / "page" / "home.html");
}

void WindowFixture::TearDown() {
  window_.reset();
  Drain();
}

void WindowFixture::OpenWindow() {
  window_ = std::make_unique<GtkMainWindow>((dir_ / "kelvanis").string());
  window_->Show();
}

void WindowFixture::StartWindow() {
  OpenWindow();
  ASSERT_TRUE(WaitForPage(view(), "page/home.html"));
  ASSERT_TRUE(WaitForViewable(top()));  // only then can it take the focus
  // With --sync, xdotool returns only once the window has the focus, so keys sent next reach it.
  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", Xid()}));
}

std::string WindowFixture::Xid() {
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(top())));
}

std::string WindowFixture::Uri() {
  const char* uri = webkit_web_view_get_uri(view());
  // A null URI becomes an empty string, so find() in FreshPage just fails rather than building a
  // string from null.
  return uri ? uri : "";
}

std::string StatusLineOf(GtkMainWindow& window) {
  GtkWidget* area = gtk_statusbar_get_message_area(window.status_bar());
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  std::string text;
  for (GList* child = children; child; child = child->next) {
    // Keeps the text of the last label found; with no label the result stays empty.
    if (GTK_IS_LABEL(child->data)) text = gtk_label_get_text(GTK_LABEL(child->data));
  }
  g_list_free(children);
  return text;
}

std::string WindowFixture::StatusLine() { return StatusLineOf(*window_); }

bool WindowFixture::WaitForStatus(const std::string& text) {
  return RunUntil([&] { return StatusLine() == text; }, 10000);
}

bool WindowFixture::FreshPage(const std::string& part) {
  return RunUntil([&] {
    // A marked page answers 'old', so it never counts even while its URL still holds `part`; an
    // empty `part` matches any URL.
    return Uri().find(part) != std::string::npos && !webkit_web_view_is_loading(view()) &&
           Run("window.__kelvanisOld === true ? 'old' : document.readyState") == "complete";
  });
}

bool WindowFixture::Follow(const std::string& selector, const std::string& part) {
  Mark();
  return ClickElement(view(), selector) && FreshPage(part);
}

bool WindowFixture::ClickField(const std::string& selector) {
  std::string quoted = "'";
  // Each ' becomes \' so the selector can sit inside a JS string: a selector holding 'x' turns
  // into \'x\'.
  for (char c : selector) quoted += c == '\'' ? std::string("\\'") : std::string(1, c);
  quoted += "'";
  const std::string focused = "document.activeElement === document.querySelector(" + quoted + ")";
  return ClickElement(view(), selector) && RunUntil([&] { return Run(focused) == "true"; }, 5000);
}

bool WindowFixture::WaitForTyped(const std::string& value) {
  return RunUntil(
      [&] { return Run("document.activeElement ? document.activeElement.value : ''") == value; },
      5000);
}

std::string WindowFixture::Tool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {(dir_ / "kelvanis-db").string(), "--dir", dir_.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  Child tool;
  std::string line;
  int code = -1;
  if (!tool.Start(argv, true)) return "(failed)";
  tool.ReadLine(&line, 2000);
  // A failed wait or a non-zero exit gives "(failed)" even when a line was read.
  return tool.Wait(&code, 10000) && code == 0 ? line : "(failed)";
}

void WindowFixture::SetHomeUrl(const std::string& url) {
  // Replaces the whole file, so only home_url remains under [common].
  WriteFile(dir_ / "kelvanis.ini", "[common]\r\nhome_url=" + url + "\r\n");
}

}  // namespace kelvanis::gui_test
