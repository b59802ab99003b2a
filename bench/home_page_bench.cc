// The start page on screen against the time WebKit needs to parse the same
// file, in WebKitGTK on a private Xvfb, with synthetic collections and
// collections of real Japanese text (bench/real_entries.h).
//
//   home_page_bench [--before DIR] [--rounds N] [--program | --memory] [entries ...]
//   home_page_bench [--rounds N] --page FILE [--page FILE ...]
//   (by default 3 rounds of 100, 1000, 10000 and 30000 entries)
//
// For each collection the start page is written by the program's own page
// writer into a copy of the program folder, with its stylesheet and script;
// the time of that write is printed.
// Then the same file is loaded, in turns, two ways, each in a fresh view
// and web process:
//  - shown: as the program shows it, stylesheet and page script at work;
//  - parse floor: the body hidden by a user style sheet and the page's own
//    scripts off, so that WebKit parses the file and lays out nothing.
// With --before, DIR holds an older sviewl.css and streetviewl.js: the same
// page is also shown with them, in the same turns, so that a change to the
// page's layout is measured before and after in one run.
// Each load is timed from the start of its navigation (performance's time
// origin) to the end of the first frame that shows the first entry's title
// ("first entry"; a timer queued from the animation frame in which the
// title has a box in the view runs once that frame is done), and to the end
// of the first frame painted after the load event ("complete"). Between the
// two it notes the longest the page's thread was busy (a timer every 10 ms
// and how late it came), what a key pressed meanwhile would wait. A probe
// script in a script world of its own reports the times in either mode.
// The first entry's time is compared with the 100-entry page's of the same
// kind.
//
// With --program the program itself is started, in this process, on each
// collection of real text (and with the older stylesheet and script of
// --before): the time from the window's creation to the first entry painted,
// the page written on a thread beside the event loop meanwhile.
//
// With --page a page file written otherwise (a trial of another layout of
// the page) is loaded as shown, and its times printed.
//
// With --memory the program is started likewise on an empty collection and
// on each collection of real text, and the resident memory of all its
// processes (this one and every process below it: WebKit's web and network
// processes) is read 10 s after the window was created, after End pressed
// until the list's last entry is in view, and after one search on the
// search page (Ctrl+K, a word typed as keys). The collections are written by
// make_real_collection in a process of their own, so that the manual pages'
// text read to make them is not counted. It prints every time, the medians,
// their ratio and the median of each round's ratio (the loads of one round run one after the other,
// so that ratio follows the load of a shared machine least), the resident memory of the web process
// once the shown page has settled, and how far the scroll height the page first gives is from the
// height of every entry laid out.
#include <gtk/gtk.h>
#include <sqlite3.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/gtk_window.h"
#include "bench/real_entries.h"
#include "bench/synthetic_entries.h"
#include "browser/webkit/webkit_browser.h"
#include "pages/home_page.h"
#include "tests/gui/gui_support.h"

// Last: X11's macros would break the headers above.
#include <gdk/gdkx.h>

namespace kelvanis {
namespace {

namespace fs = std::filesystem;

constexpr char kProbeWorld[] = "kelvanis-bench-probe";
constexpr char kProbeChannel[] = "kvProbe";
constexpr char kProbeScript[] =
    "(function () {"
    "  if (location.protocol !== 'file:') return;"
    "  var post = function (what, ms) {"
    "    window.webkit.messageHandlers.kvProbe.postMessage(what + ' ' + ms); };"
    "  var first = false, complete = false, last = 0, stall = 0;"
    "  var beat = function () {"
    "    var now = performance.now();"
    "    stall = Math.max(stall, now - last - 10); last = now;"
    "    if (!complete) setTimeout(beat, 10);"
    "  };"
    "  var look = function () {"
    "    var link = document.querySelector('a[href^=\"javascript:viewlink(\"]');"
    "    var box = link ? link.getBoundingClientRect() : null;"
    "    if (box && box.height > 0 && box.top < innerHeight && box.bottom > 0) {"
    "      first = true;"
    "      setTimeout(function () { post('first', performance.now()); last = performance.now();"
    "        beat(); }, 0);"
    "      return;"
    "    }"
    "    if (!complete) requestAnimationFrame(look);"
    "  };"
    "  requestAnimationFrame(look);"
    "  window.addEventListener('load', function () {"
    "    requestAnimationFrame(function () {"
    "      setTimeout(function () {"
    "        complete = true;"
    "        post('stall', first ? stall : -1);"
    "        post('complete', performance.now());"
    "      }, 0);"
    "    });"
    "  });"
    "})();";
constexpr char kHiddenBody[] = "body { display: none !important; }";

// What the probe script reported, in ms from the start of the load; -1
// until it has.
struct Probe {
  double first = -1;     // the first entry painted
  double complete = -1;  // the frame after the load event painted
  double stall = -1;     // the longest the page was busy in between
  std::chrono::steady_clock::time_point first_at;
};

void OnProbe(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string message = text ? text : "";
  g_free(text);
  const size_t space = message.find(' ');
  const double ms = std::atof(message.c_str() + space + 1);
  const std::string what = message.substr(0, space);
  if (what == "first") {
    probe->first = ms;
    probe->first_at = std::chrono::steady_clock::now();
  } else if (what == "complete") {
    probe->complete = ms;
  } else if (what == "stall") {
    probe->stall = ms;
  }
}

// Adds the probe script, reporting to `probe`, to `manager`.
void AddProbe(WebKitUserContentManager* manager, Probe* probe) {
  g_signal_connect(manager, "script-message-received::kvProbe", G_CALLBACK(OnProbe), probe);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kProbeChannel,
                                                                       kProbeWorld);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kProbeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kProbeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// The resident memory of the youngest web process this program started, in
// kB; -1 when none is found.
long WebProcessKb() {
  const std::string self = std::to_string(getpid());
  long kb = -1;
  unsigned long long youngest = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    const size_t open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    if (line.substr(open + 1, close - open - 1).rfind("WebKitWebProces", 0) != 0) continue;
    std::vector<std::string> fields;
    std::string field;
    for (size_t at = close + 2; at <= line.size(); ++at) {
      if (at == line.size() || line[at] == ' ') {
        fields.push_back(field);
        field.clear();
      } else {
        field += line[at];
      }
    }
    // fields[0] is the state, [1] the parent, [19] the start time.
    if (fields.size() < 20 || fields[1] != self) continue;
    const unsigned long long started = std::stoull(fields[19]);
    if (started < youngest) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string row; std::getline(status, row);) {
      if (row.rfind("VmRSS:", 0) == 0) {
        youngest = started;
        kb = std::atol(row.c_str() + 6);
      }
    }
  }
  return kb;
}

// One load of `url`; what the probe saw, complete -1 on failure. When `memory` is given
// the web process's memory is read once the page has settled, and when
// `height` is given the scroll height the page gives against every entry
// laid out, and `timing` where the time went.
Probe Load(const std::string& url, bool floor, long* memory, double* height, std::string* timing) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 760);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  Probe probe;
  AddProbe(manager, &probe);
  if (floor) {
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new(kHiddenBody, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(manager, sheet);
    webkit_user_style_sheet_unref(sheet);
  }
  WebKitWebContext* context = webkit_web_context_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_javascript_markup(settings, floor ? FALSE : TRUE);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  gui_test::RunFor(300);  // the web process started, the window mapped

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  const bool painted = gui_test::RunUntil([&] { return probe.complete >= 0; }, 300000);
  if (painted && memory) {
    // Settled: every entry in a block (the page script puts the entries
    // past the first screen into blocks after the first frame), then a
    // little more.
    gui_test::RunUntil(
        [&] {
          return gui_test::EvalJs(WEBKIT_WEB_VIEW(view),
                                  "document.querySelector('.kv-spacer') === null") == "true";
        },
        120000);
    gui_test::RunFor(1500);
    *memory = WebProcessKb();
  }
  if (painted && timing) {
    // Where the time of the last load went: parsing, the script's work at
    // the end of parsing and at the load, and the first frame after it.
    *timing = gui_test::EvalJs(
        WEBKIT_WEB_VIEW(view),
        "(function () { var t = performance.getEntriesByType('navigation')[0];"
        " return 'parsed ' + Math.round(t.domInteractive) +"
        " ', grouped ' + Math.round(t.domContentLoadedEventEnd - t.domContentLoadedEventStart) +"
        " ', loaded ' + Math.round(t.loadEventStart) +"
        " ', load_list ' + Math.round(t.loadEventEnd - t.loadEventStart) + ' ms' +"
        " performance.getEntriesByType('mark').map(function (m) {"
        "   return ', ' + m.name + ' at ' + Math.round(m.startTime); }).join(''); })()");
  }
  if (painted && height) {
    const std::string given =
        gui_test::EvalJs(WEBKIT_WEB_VIEW(view), "document.documentElement.scrollHeight");
    const std::string real =
        gui_test::EvalJs(WEBKIT_WEB_VIEW(view),
                         "document.documentElement.classList.add('kv-all-laid-out');"
                         "document.querySelectorAll('.kv-block').forEach(function (b) {"
                         "  b.style.contentVisibility = 'visible'; });"
                         "document.documentElement.scrollHeight",
                         nullptr, 120000);
    *height = std::atof(given.c_str()) / std::atof(real.c_str());
  }
  gtk_widget_destroy(window);
  g_object_unref(context);
  g_object_unref(manager);
  gui_test::RunFor(300);
  if (!painted) probe.complete = -1;
  return probe;
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string Each(const std::vector<double>& values) {
  std::string each;
  char number[32];
  for (double ms : values) {
    std::snprintf(number, sizeof number, "%s%.0f", each.empty() ? "" : " ", ms);
    each += number;
  }
  return each;
}

// One way of loading the page, and what its loads measured.
struct Way {
  Way(std::string way_name, std::string way_url, bool parse_floor = false)
      : name(std::move(way_name)), url(std::move(way_url)), floor(parse_floor) {}
  std::string name;
  std::string url;
  bool floor = false;
  std::vector<double> first, complete, stall;
  long memory = -1;
  double height = 0;
  std::string timing;
};

// A copy of the page folder beside `page`, with the stylesheet and script
// of `assets`; the URL of its start page, empty when it could not be made.
std::string PageWithAssets(const fs::path& page, const fs::path& assets) {
  const fs::path copy = page.parent_path() / "page-before";
  std::error_code ec;
  fs::copy(page, copy, fs::copy_options::recursive, ec);
  for (const char* name : {"sviewl.css", "streetviewl.js"}) {
    if (!ec) fs::copy_file(assets / name, copy / name, fs::copy_options::overwrite_existing, ec);
  }
  return ec ? "" : "file://" + (copy / "home.html").string();
}

// A copy of the program folder in `dir` with the collection of `entries`,
// real text or synthetic; false when it could not be made.
bool MakeProgram(const fs::path& dir, int entries, bool real) {
  if (!gui_test::CopyProgramFolder(dir)) {
    std::fprintf(stderr, "home_page_bench: no program folder to copy\n");
    return false;
  }
  fs::remove(dir / "kelvanis.db");
  if (!real) {
    MakeSyntheticDatabase((dir / "kelvanis.db").string(), entries);
  } else if (!MakeRealDatabase((dir / "kelvanis.db").string(), entries)) {
    std::fprintf(stderr, "home_page_bench: no Japanese manual pages (manpages-ja)\n");
    return false;
  }
  return true;
}

// The first entry's median of the 100-entry page, by kind (synthetic, real).
double hundred_first[2] = {-1, -1};

int RunCollection(int entries, bool real, const std::string& before, int rounds) {
  gui_test::TempDir tmp;
  const fs::path dir = tmp.path() / "program";
  if (!MakeProgram(dir, entries, real)) return 1;
  const std::string app_dir = dir.string() + "/";
  std::vector<double> writes;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    BuildHomePage(app_dir, "kelvanis://site/", HomePagePath(app_dir), "", "");
    writes.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  const std::string url = "file://" + HomePagePath(app_dir);
  const std::string label = std::to_string(entries) + (real ? " real" : "");
  std::printf("%11s  page written in %.0f ms [%s], %.1f MB; stored text %.1f MB\n", label.c_str(),
              Median(writes), Each(writes).c_str(),
              static_cast<double>(fs::file_size(HomePagePath(app_dir))) / 1e6,
              static_cast<double>(StoredTextBytes((dir / "kelvanis.db").string())) / 1e6);

  std::vector<Way> ways = {{"parse floor", url, true}};
  if (!before.empty()) {
    const std::string before_url =
        PageWithAssets(fs::path(HomePagePath(app_dir)).parent_path(), before);
    if (before_url.empty()) {
      std::fprintf(stderr, "home_page_bench: no stylesheet and script in %s\n", before.c_str());
      return 1;
    }
    ways.push_back({"shown, before", before_url});
  }
  ways.push_back({"shown", url});
  for (int round = 0; round < rounds; ++round) {
    const bool last = round == rounds - 1;
    for (Way& way : ways) {
      const bool shown = !way.floor && last;
      const Probe probe = Load(way.url, way.floor, shown ? &way.memory : nullptr,
                               shown ? &way.height : nullptr, shown ? &way.timing : nullptr);
      if (probe.complete < 0) {
        std::fprintf(stderr, "home_page_bench: a load of %s entries did not finish\n",
                     label.c_str());
        return 1;
      }
      way.complete.push_back(probe.complete);
      if (!way.floor) {
        way.first.push_back(probe.first);
        way.stall.push_back(probe.stall);
      }
    }
  }
  const double floor_ms = Median(ways[0].complete);
  std::printf("%11s  %-14s  complete %5.0f [%s]\n", "", ways[0].name.c_str(), floor_ms,
              Each(ways[0].complete).c_str());
  for (const Way& way : ways) {
    if (way.floor) continue;
    const double first = Median(way.first);
    if (entries == 100 && way.name == "shown") hundred_first[real] = first;
    const double hundred = hundred_first[real];
    std::printf(
        "%11s  %-14s  first entry %5.0f [%s]%s  complete %5.0f [%s] (%.2f x parse floor)  "
        "longest busy after the first entry %.0f ms\n",
        "", way.name.c_str(), first, Each(way.first).c_str(),
        hundred > 0 && way.name == "shown"
            ? (" = " + std::to_string(first / hundred).substr(0, 4) + " x 100 entries'").c_str()
            : "",
        Median(way.complete), Each(way.complete).c_str(), Median(way.complete) / floor_ms,
        *std::max_element(way.stall.begin(), way.stall.end()));
    std::printf(
        "%11s  %-14s  web process resident memory once settled: %.1f MB; scroll height given / "
        "every entry laid out: %.3f\n",
        "", "", static_cast<double>(way.memory) / 1024, way.height);
    std::printf("%11s  %-14s  last load: %s\n", "", "", way.timing.c_str());
  }
  std::fflush(stdout);
  return 0;
}

// The program started in this process on a folder of `entries` real
// entries, with the page assets of `assets` when not empty: ms from the
// window's creation to its first entry painted; -1 on failure.
double ProgramStart(int entries, const std::string& assets) {
  gui_test::TempDir tmp;
  const fs::path dir = tmp.path() / "program";
  if (!MakeProgram(dir, entries, true)) return -1;
  for (const char* name : {"sviewl.css", "streetviewl.js"}) {
    std::error_code ec;
    if (!assets.empty()) {
      fs::copy_file(fs::path(assets) / name, dir / "page" / name,
                    fs::copy_options::overwrite_existing, ec);
    }
    if (ec) return -1;
  }
  gui_test::RunFor(300);
  const auto start = std::chrono::steady_clock::now();
  Probe probe;
  double ms = -1;
  {
    GtkMainWindow window((dir / "kelvanis").string());
    AddProbe(webkit_web_view_get_user_content_manager(window.browser().view()), &probe);
    window.Show();
    if (gui_test::RunUntil([&] { return probe.first >= 0; }, 300000)) {
      ms = std::chrono::duration<double, std::milli>(probe.first_at - start).count();
    }
    gui_test::RunUntil([&] { return probe.complete >= 0; }, 300000);
  }
  gui_test::RunFor(500);
  return ms;
}

int RunProgram(const std::vector<int>& counts, const std::string& before, int rounds) {
  for (int entries : counts) {
    for (int with_before = before.empty() ? 0 : 1; with_before >= 0; --with_before) {
      const std::string assets = with_before ? before : std::string();
      std::vector<double> times;
      for (int round = 0; round < rounds; ++round) {
        const double ms = ProgramStart(entries, assets);
        if (ms < 0) {
          std::fprintf(stderr, "home_page_bench: the program did not show its first entry\n");
          return 1;
        }
        times.push_back(ms);
      }
      std::printf("%6d real  program%s: window created to first entry painted %.0f ms [%s]\n",
                  entries, assets.empty() ? "" : ", before", Median(times), Each(times).c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}

// The resident memory, in kB, of this process and every process below it
// but the X server;
// with `each`, each process's name and MB as well.
long ProcessTreeKb(std::string* each = nullptr) {
  std::map<int, std::vector<int>> children;
  std::map<int, long> rss;
  std::map<int, std::string> names;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    int parent = -1;
    long kb = 0;
    for (std::string row; std::getline(status, row);) {
      if (row.rfind("PPid:", 0) == 0) parent = std::atoi(row.c_str() + 5);
      if (row.rfind("VmRSS:", 0) == 0) kb = std::atol(row.c_str() + 6);
    }
    children[parent].push_back(std::atoi(name.c_str()));
    rss[std::atoi(name.c_str())] = kb;
    std::ifstream comm(entry.path() / "comm");
    std::getline(comm, names[std::atoi(name.c_str())]);
  }
  long total = 0;
  std::vector<int> todo = {getpid()};
  while (!todo.empty()) {
    const int pid = todo.back();
    todo.pop_back();
    if (names[pid] == "Xvfb") continue;  // the display, not the program
    total += rss[pid];
    if (each && rss[pid] > 0) {
      char part[96];
      std::snprintf(part, sizeof part, " %s %.0f", names[pid].c_str(), rss[pid] / 1024.0);
      *each += part;
    }
    for (int child : children[pid]) todo.push_back(child);
  }
  return total;
}

// The memory of the program on `entries` real entries (0: an empty
// collection), in kB: after 10 s, after End, after a search; false on
// failure.
bool ProgramMemory(int entries, long kb[3], std::string each[3]) {
  gui_test::TempDir tmp;
  const fs::path dir = tmp.path() / "program";
  if (!gui_test::CopyProgramFolder(dir)) return false;
  fs::remove(dir / "kelvanis.db");
  gui_test::Child maker;
  int code = -1;
  const std::string self = fs::read_symlink("/proc/self/exe").parent_path().string();
  if (!maker.Start({self + "/make_real_collection", std::to_string(std::max(entries, 1)),
                    (dir / "kelvanis.db").string()},
                   true) ||
      !maker.Wait(&code, 300000) || code != 0) {
    return false;
  }
  if (entries == 0) {
    sqlite3* db = nullptr;
    sqlite3_open((dir / "kelvanis.db").c_str(), &db);
    sqlite3_exec(db, "delete from mcnt", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  gui_test::RunFor(500);
  bool ok = false;
  {
    const auto start = std::chrono::steady_clock::now();
    GtkMainWindow window((dir / "kelvanis").string());
    WebKitWebView* view = window.browser().view();
    window.Show();
    gui_test::RunUntil(
        [&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(10); }, 20000);
    kb[0] = ProcessTreeKb(&each[0]);
    const std::string xid =
        std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window.window()))));
    const bool ended =
        gui_test::WaitForPage(view, "page/home.html", 300000) &&
        // The keys go to the page, not to the search box that has the focus.
        !gui_test::EvalJs(view, "document.activeElement.blur(); 'blurred'").empty() &&
        gui_test::Xdotool({"windowfocus", "--sync", xid}) &&
        gui_test::RunUntil(
            [&] {
              gui_test::Xdotool({"key", "End"});
              gui_test::WaitForScrollEnd(view);
              return gui_test::EvalJs(view,
                                      "document.querySelector('.kv-spacer') === null && "
                                      "window.scrollY + window.innerHeight + 2 >= "
                                      "document.documentElement.scrollHeight") == "true";
            },
            300000);
    if (!ended) std::fprintf(stderr, "home_page_bench: End did not reach the last entry\n");
    gui_test::RunFor(2000);
    kb[1] = ProcessTreeKb(&each[1]);
    const bool searched = ended && gui_test::Xdotool({"key", "ctrl+k"}) &&
                          gui_test::WaitForPage(view, "py/p/search.py", 60000) &&
                          gui_test::Xdotool({"type", "--delay", "100", "fairu"}) &&
                          gui_test::RunUntil(
                              [&] {
                                const char* title = webkit_web_view_get_title(view);
                                return title && std::string(title).rfind("fairu", 0) == 0;
                              },
                              300000);
    gui_test::RunFor(2000);
    kb[2] = ProcessTreeKb(&each[2]);
    ok = searched;
  }
  gui_test::RunFor(1000);
  return ok;
}

int RunMemory(const std::vector<int>& counts) {
  long empty[3] = {0, 0, 0};
  std::string parts[3];
  if (!ProgramMemory(0, empty, parts)) {
    std::fprintf(stderr, "home_page_bench: the empty program could not be measured\n");
    return 1;
  }
  std::printf(
      "resident memory of all the program's processes, MB: 10 s after start / after End / "
      "after one search\n");
  std::printf("%11s  %7.1f / %7.1f / %7.1f\n", "empty", empty[0] / 1024.0, empty[1] / 1024.0,
              empty[2] / 1024.0);
  std::printf("%11s  by process (MB):%s /%s /%s\n", "", parts[0].c_str(), parts[1].c_str(),
              parts[2].c_str());
  for (int entries : counts) {
    long kb[3] = {0, 0, 0};
    std::string each[3];
    if (!ProgramMemory(entries, kb, each)) {
      std::fprintf(stderr, "home_page_bench: %d entries could not be measured\n", entries);
      return 1;
    }
    std::printf("%6d real  %7.1f / %7.1f / %7.1f   (empty + %.1f / %.1f / %.1f)\n", entries,
                kb[0] / 1024.0, kb[1] / 1024.0, kb[2] / 1024.0, (kb[0] - empty[0]) / 1024.0,
                (kb[1] - empty[1]) / 1024.0, (kb[2] - empty[2]) / 1024.0);
    std::printf("%11s  by process (MB):%s /%s /%s\n", "", each[0].c_str(), each[1].c_str(),
                each[2].c_str());
    std::fflush(stdout);
  }
  return 0;
}

// Loads each of `pages` (file paths) `rounds` times as a shown page and
// prints its first entry's and complete times: for trying a page written
// otherwise than the program writes it.
int RunPages(const std::vector<std::string>& pages, int rounds) {
  for (const std::string& page : pages) {
    std::vector<double> first, complete;
    for (int round = 0; round < rounds; ++round) {
      const Probe probe =
          Load("file://" + fs::absolute(page).string(), false, nullptr, nullptr, nullptr);
      if (probe.complete < 0) return 1;
      first.push_back(probe.first);
      complete.push_back(probe.complete);
    }
    std::printf("%s: first entry %.0f [%s], complete %.0f [%s]\n", page.c_str(), Median(first),
                Each(first).c_str(), Median(complete), Each(complete).c_str());
    std::fflush(stdout);
  }
  return 0;
}

int Run(const std::vector<int>& counts, const std::string& before, int rounds) {
  for (int entries : counts) {
    for (bool real : {false, true}) {
      if (RunCollection(entries, real, before, rounds) != 0) return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace kelvanis

int main(int argc, char** argv) {
  std::vector<int> counts;
  std::vector<std::string> pages;
  std::string before;
  int rounds = 3;
  bool program = false;
  bool memory = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--before" && i + 1 < argc) {
      before = argv[++i];
    } else if (std::string(argv[i]) == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::string(argv[i]) == "--program") {
      program = true;
    } else if (std::string(argv[i]) == "--memory") {
      memory = true;
    } else if (std::string(argv[i]) == "--page" && i + 1 < argc) {
      pages.push_back(argv[++i]);
    } else {
      counts.push_back(std::atoi(argv[i]));
    }
  }
  if (counts.empty()) counts = {100, 1000, 10000, 30000};
  if (!kelvanis::gui_test::StartXvfb()) {
    std::fprintf(stderr, "home_page_bench: Xvfb could not be started\n");
    return 1;
  }
  int result = 1;
  if (gtk_init_check(&argc, &argv)) {
    result = !pages.empty() ? kelvanis::RunPages(pages, rounds)
             : memory       ? kelvanis::RunMemory(counts)
             : program      ? kelvanis::RunProgram(counts, before, rounds)
                            : kelvanis::Run(counts, before, rounds);
  }
  kelvanis::gui_test::StopXvfb();
  return result;
}
