// From a keystroke to the results painted, in the real window on a private
// Xvfb, with 10,000 synthetic entries.
//
//   search_window_bench [entries] [start]
//
// With "start" it times the start instead: from the window being shown to
// the start page loaded, and in a second window from being shown to the
// first search answered, asked at once (Ctrl+K, then a key) without waiting
// for the start page; the index is built or read from its cache meanwhile.
// The first start makes the cache; the starts after it are timed in turns
// with the start page written in the event loop and beside it
// (TForm1::SetWorkInBackground), twice each. Each first search also prints
// the CPU time the process (the window's threads: start page, index) used
// from the window being shown to the answer; WebKit's own processes are not
// counted.
//
// The window opens the search page with Ctrl+K (xdotool); then every
// character of a few queries is typed as a real key press and release
// through the XTEST extension. Each time is taken from just before the key
// press is sent to the moment the page names the query in its title, which
// it does once the frame with the results has been painted: the X event,
// WebKit, the page's request, the search, the rendering and the painting
// all count. It prints every time and the median, and keeps a picture of
// the page in the build folder (search-page-many.png).
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/gtk_window.h"
#include "bench/synthetic_entries.h"
#include "browser/webkit/webkit_browser.h"
#include "tests/gui/gui_support.h"

// Last: X11's macros would break the headers above.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Typed character by character; the box is emptied before each.
const char* const kQueries[] = {"toukyou", "kouen", "ramen", "shinkansen"};

// The last document title and when it was set.
struct TitleWatch {
  std::string title;
  Clock::time_point at;
};

void OnTitle(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* watch = static_cast<TitleWatch*>(data);
  const char* title = webkit_web_view_get_title(view);
  watch->title = title ? title : "";
  watch->at = Clock::now();
}

// A key press and release of the lower-case letter `c`, sent at once.
void PressKey(Display* display, char c) {
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(std::string(1, c).c_str()));
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
}

double MsSince(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The CPU time of the process so far, user and system, in milliseconds.
double CpuMs() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Times the start of the window, twice on the same folder: to the start page
// loaded (up to 30,000 entries), and to the first search answered.
int RunStart(const fs::path& dir, int entries, bool background) {
  const char* const how =
      background ? "page written beside the event loop" : "page written in the event loop";
  // Beyond some tens of thousands the start page takes minutes to load;
  // only the first search is timed.
  if (entries <= 30000) {
    GtkMainWindow window((dir / "kelvanis").string());
    window.form().SetWorkInBackground(background);
    const auto shown = Clock::now();
    window.Show();
    if (!gui_test::WaitForPage(window.browser().view(), "page/home.html", 600000)) return 1;
    std::printf("%d entries, %s: window shown to start page loaded: %.0f ms\n", entries, how,
                MsSince(shown, Clock::now()));
    std::fflush(stdout);
  }
  gui_test::RunFor(500);
  GtkMainWindow window((dir / "kelvanis").string());
  window.form().SetWorkInBackground(background);
  TitleWatch watch;
  WebKitWebView* view = window.browser().view();
  g_signal_connect(view, "notify::title", G_CALLBACK(OnTitle), &watch);
  const auto shown = Clock::now();
  const double cpu_shown = CpuMs();
  window.Show();
  const std::string xid =
      std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window.window()))));
  if (!gui_test::Xdotool({"windowfocus", "--sync", xid}) || !gui_test::Xdotool({"key", "ctrl+k"}) ||
      !gui_test::WaitForPage(view, "py/p/search.py", 600000)) {
    std::fprintf(stderr, "search_window_bench: the search page did not open\n");
    return 1;
  }
  const auto page = Clock::now();
  if (!gui_test::Xdotool({"type", "x"}) ||
      !gui_test::RunUntil([&] { return watch.title == "x — 検索"; }, 600000)) {
    return 1;
  }
  const double cpu = CpuMs() - cpu_shown;
  std::printf(
      "%d entries, %s: window shown to search page loaded %.0f ms, to the first search "
      "answered %.0f ms (process CPU meanwhile %.0f ms)\n",
      entries, how, MsSince(shown, page), MsSince(shown, watch.at), cpu);
  std::fflush(stdout);
  return 0;
}

int Run(int entries, bool start) {
  gui_test::TempDir tmp;
  const fs::path dir = tmp.path() / "program";
  if (!gui_test::CopyProgramFolder(dir)) {
    std::fprintf(stderr, "search_window_bench: no program folder to copy\n");
    return 1;
  }
  fs::remove(dir / "kelvanis.db");
  MakeSyntheticDatabase((dir / "kelvanis.db").string(), entries);
  if (start) {
    // Once with nothing kept from before, then as the next starts, both
    // ways in turns.
    if (RunStart(dir, entries, true) != 0) return 1;
    std::printf("again, with the cache:\n");
    for (int round = 0; round < 2; ++round) {
      for (const bool background : {false, true}) {
        gui_test::RunFor(500);
        if (RunStart(dir, entries, background) != 0) return 1;
      }
    }
    return 0;
  }

  GtkMainWindow window((dir / "kelvanis").string());
  TitleWatch watch;
  WebKitWebView* view = window.browser().view();
  g_signal_connect(view, "notify::title", G_CALLBACK(OnTitle), &watch);
  window.Show();
  if (!gui_test::WaitForPage(view, "page/home.html", 120000)) return 1;
  const std::string xid =
      std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window.window()))));
  if (!gui_test::Xdotool({"windowfocus", "--sync", xid}) || !gui_test::Xdotool({"key", "ctrl+k"}) ||
      !gui_test::WaitForPage(view, "py/p/search.py")) {
    std::fprintf(stderr, "search_window_bench: the search page did not open\n");
    return 1;
  }
  // The first search builds the index; it is timed apart.
  auto build_start = Clock::now();
  if (!gui_test::Xdotool({"type", "x"}) ||
      !gui_test::RunUntil([&] { return watch.title == "x — 検索"; }, 120000)) {
    return 1;
  }
  std::printf("first keystroke (index built, %d entries): %.1f ms\n", entries,
              std::chrono::duration<double, std::milli>(watch.at - build_start).count());

  // A connection of its own for the key events.
  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return 1;
  std::vector<double> times;
  for (const char* query : kQueries) {
    if (!gui_test::Xdotool({"key", "ctrl+a", "BackSpace"}) ||
        !gui_test::RunUntil([&] { return watch.title == "検索"; })) {
      return 1;
    }
    std::string typed;
    for (const char* c = query; *c != '\0'; ++c) {
      typed += *c;
      const std::string expected = typed + " — 検索";
      const auto start = Clock::now();
      PressKey(display.get(), *c);
      if (!gui_test::RunUntil([&] { return watch.title == expected; })) {
        std::fprintf(stderr, "search_window_bench: no results for \"%s\"\n", typed.c_str());
        return 1;
      }
      const double ms = std::chrono::duration<double, std::milli>(watch.at - start).count();
      times.push_back(ms);
      std::printf("%-12s %7.1f ms\n", typed.c_str(), ms);
    }
  }
  // The page once settled, for a look: build/search-page-many.png.
  gui_test::RunFor(300);
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window.window()));
  if (GdkPixbuf* shot = gdk_pixbuf_get_from_window(shown, 0, 0, gdk_window_get_width(shown),
                                                   gdk_window_get_height(shown))) {
    gdk_pixbuf_save(shot, KELVANIS_BUILD_DIR "/search-page-many.png", "png", nullptr, nullptr);
    g_object_unref(shot);
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  std::printf(
      "\nkeystroke to painted results, %zu keystrokes, %d entries: median %.1f ms, "
      "fastest %.1f ms, slowest %.1f ms\n",
      sorted.size(), entries, sorted[sorted.size() / 2], sorted.front(), sorted.back());
  return 0;
}

}  // namespace
}  // namespace kelvanis

int main(int argc, char** argv) {
  const int entries = argc > 1 ? std::atoi(argv[1]) : 10000;
  const bool start = argc > 2 && std::string(argv[2]) == "start";
  if (!kelvanis::gui_test::StartXvfb()) {
    std::fprintf(stderr, "search_window_bench: Xvfb could not be started\n");
    return 1;
  }
  g_set_prgname("Kelvanis");
  int result = 1;
  if (gtk_init_check(&argc, &argv)) result = kelvanis::Run(entries, start);
  kelvanis::gui_test::StopXvfb();
  return result;
}
