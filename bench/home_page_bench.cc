// The start page on screen against the time WebKit needs to parse the same
// file, in WebKitGTK on a private Xvfb, with synthetic collections.
//
//   home_page_bench [--before DIR] [--rounds N] [entries ...]
//   (by default 3 rounds of 1000, 10000 and 30000 entries)
//
// For each collection the start page is written by the program's own page
// writer into a copy of the program folder, with its stylesheet and script.
// Then the same file is loaded, in turns, two ways, each in a fresh view
// and web process:
//  - shown: as the program shows it, stylesheet and page script at work;
//  - parse floor: the body hidden by a user style sheet and the page's own
//    scripts off, so that WebKit parses the file and lays out nothing.
// With --before, DIR holds an older sviewl.css and streetviewl.js: the same
// page is also shown with them, in the same turns, so that a change to the
// page's layout is measured before and after in one run.
// Each load is timed from the start of its navigation (performance's time
// origin) to the end of the first frame painted after the load event (a
// timer queued from the first animation frame after it runs once that
// frame is done). A probe script in a script world of its own reports the
// time in either mode. It prints every time, the medians, their ratio and
// the median of each round's ratio (the loads of one round run one after
// the other, so that ratio follows the load of a shared machine least),
// the resident memory of the web process once the shown page has settled,
// and how far the scroll height the page first gives is from the height of
// every entry laid out.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/synthetic_entries.h"
#include "pages/home_page.h"
#include "tests/gui/gui_support.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;

constexpr char kProbeWorld[] = "kelvanis-bench-probe";
constexpr char kProbeChannel[] = "paintedAfterLoad";
constexpr char kProbeScript[] =
    "window.addEventListener('load', function () {"
    "  requestAnimationFrame(function () {"
    "    setTimeout(function () {"
    "      window.webkit.messageHandlers.paintedAfterLoad.postMessage(performance.now());"
    "    }, 0);"
    "  });"
    "});";
constexpr char kHiddenBody[] = "body { display: none !important; }";

struct Probe {
  double ms = -1;
};

void OnPainted(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  static_cast<Probe*>(data)->ms =
      jsc_value_to_double(webkit_javascript_result_get_js_value(result));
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

// One load of `url`; the time in ms, -1 on failure. When `memory` is given
// the web process's memory is read once the page has settled, and when
// `height` is given the scroll height the page gives against every entry
// laid out, and `timing` where the time went.
double Load(const std::string& url, bool floor, long* memory, double* height, std::string* timing) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 760);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  Probe probe;
  g_signal_connect(manager, "script-message-received::paintedAfterLoad", G_CALLBACK(OnPainted),
                   &probe);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kProbeChannel,
                                                                       kProbeWorld);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kProbeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kProbeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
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
  const bool painted = gui_test::RunUntil([&] { return probe.ms >= 0; }, 300000);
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
  return painted ? probe.ms : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One way of loading the page, and what its loads measured.
struct Way {
  Way(std::string way_name, std::string way_url, bool parse_floor = false)
      : name(std::move(way_name)), url(std::move(way_url)), floor(parse_floor) {}
  std::string name;
  std::string url;
  bool floor = false;
  std::vector<double> times;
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

int Run(const std::vector<int>& counts, const std::string& before, int rounds) {
  std::printf("%8s  %-16s  %-36s  %s\n", "entries", "load", "median ms [each round]",
              "ratio to parse floor: of medians, median of rounds'");
  for (int entries : counts) {
    gui_test::TempDir tmp;
    const fs::path dir = tmp.path() / "program";
    if (!gui_test::CopyProgramFolder(dir)) {
      std::fprintf(stderr, "home_page_bench: no program folder to copy\n");
      return 1;
    }
    fs::remove(dir / "kelvanis.db");
    MakeSyntheticDatabase((dir / "kelvanis.db").string(), entries);
    const std::string app_dir = dir.string() + "/";
    BuildHomePage(app_dir, "kelvanis://site/", HomePagePath(app_dir), "", "");
    const std::string url = "file://" + HomePagePath(app_dir);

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
        const double ms = Load(way.url, way.floor, shown ? &way.memory : nullptr,
                               shown ? &way.height : nullptr, shown ? &way.timing : nullptr);
        if (ms < 0) {
          std::fprintf(stderr, "home_page_bench: a load of %d entries did not finish\n", entries);
          return 1;
        }
        way.times.push_back(ms);
      }
    }
    const double floor_ms = Median(ways[0].times);
    for (const Way& way : ways) {
      std::string each;
      char number[32];
      for (double ms : way.times) {
        std::snprintf(number, sizeof number, "%.0f ", ms);
        each += number;
      }
      const double median = Median(way.times);
      std::printf("%8s  %-16s  %7.0f [%-26s]",
                  &way == &ways[0] ? std::to_string(entries).c_str() : "", way.name.c_str(), median,
                  each.c_str());
      if (way.floor) {
        std::printf("\n");
        continue;
      }
      std::vector<double> ratios;
      for (size_t round = 0; round < way.times.size(); ++round) {
        ratios.push_back(way.times[round] / ways[0].times[round]);
      }
      std::printf("  %.2f, %.2f\n", median / floor_ms, Median(ratios));
      std::printf(
          "%8s  %-16s  web process resident memory once settled: %.1f MB; scroll height given / "
          "every entry laid out: %.3f\n",
          "", "", static_cast<double>(way.memory) / 1024, way.height);
      std::printf("%8s  %-16s  last load: %s\n", "", "", way.timing.c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace kelvanis

int main(int argc, char** argv) {
  std::vector<int> counts;
  std::string before;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--before" && i + 1 < argc) {
      before = argv[++i];
    } else if (std::string(argv[i]) == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      counts.push_back(std::atoi(argv[i]));
    }
  }
  if (counts.empty()) counts = {1000, 10000, 30000};
  if (!kelvanis::gui_test::StartXvfb()) {
    std::fprintf(stderr, "home_page_bench: Xvfb could not be started\n");
    return 1;
  }
  int result = 1;
  if (gtk_init_check(&argc, &argv)) result = kelvanis::Run(counts, before, rounds);
  kelvanis::gui_test::StopXvfb();
  return result;
}
