// The start page on screen against the time WebKit needs to parse the same
// file, in WebKitGTK on a private Xvfb, with synthetic collections.
//
//   home_page_bench [entries ...]      (by default 1000 10000 30000)
//
// For each collection the start page is written by the program's own page
// writer into a copy of the program folder, with its stylesheet and script.
// Then the same file is loaded, in turns, two ways, each in a fresh view
// and web process:
//  - shown: as the program shows it, stylesheet and page script at work;
//  - parse floor: the body hidden by a user style sheet and the page's own
//    scripts off, so that WebKit parses the file and lays out nothing.
// Each load is timed from the start of its navigation (performance's time
// origin) to the end of the first frame painted after the load event (a
// timer queued from the first animation frame after it runs once that
// frame is done). A probe script in a script world of its own reports the
// time in either mode. It prints every time, the medians and their ratio,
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
constexpr int kRounds = 3;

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
        " ', load_list ' + Math.round(t.loadEventEnd - t.loadEventStart) + ' ms'; })()");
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

int Run(const std::vector<int>& counts) {
  std::printf("%8s  %-44s  %-44s  %s\n", "entries", "shown (ms)", "parse floor (ms)", "ratio");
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

    std::vector<double> shown;
    std::vector<double> parse_floor;
    long memory = -1;
    double height = 0;
    std::string timing;
    for (int round = 0; round < kRounds; ++round) {
      const bool last = round == kRounds - 1;
      const double floor_ms = Load(url, true, nullptr, nullptr, nullptr);
      const double shown_ms = Load(url, false, last ? &memory : nullptr, last ? &height : nullptr,
                                   last ? &timing : nullptr);
      if (floor_ms < 0 || shown_ms < 0) {
        std::fprintf(stderr, "home_page_bench: a load of %d entries did not finish\n", entries);
        return 1;
      }
      parse_floor.push_back(floor_ms);
      shown.push_back(shown_ms);
    }
    std::string shown_list;
    std::string floor_list;
    char number[32];
    for (int round = 0; round < kRounds; ++round) {
      std::snprintf(number, sizeof number, "%.0f ", shown[round]);
      shown_list += number;
      std::snprintf(number, sizeof number, "%.0f ", parse_floor[round]);
      floor_list += number;
    }
    std::printf("%8d  median %7.0f [%-28s]  median %7.0f [%-28s]  %.2f\n", entries, Median(shown),
                shown_list.c_str(), Median(parse_floor), floor_list.c_str(),
                Median(shown) / Median(parse_floor));
    std::printf(
        "%8s  web process resident memory, shown page settled: %.1f MB; scroll height given / "
        "every entry laid out: %.3f\n",
        "", static_cast<double>(memory) / 1024, height);
    std::printf("%8s  last shown load: %s\n", "", timing.c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace kelvanis

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1000, 10000, 30000};
  if (!kelvanis::gui_test::StartXvfb()) {
    std::fprintf(stderr, "home_page_bench: Xvfb could not be started\n");
    return 1;
  }
  int result = 1;
  if (gtk_init_check(&argc, &argv)) result = kelvanis::Run(counts);
  kelvanis::gui_test::StopXvfb();
  return result;
}
