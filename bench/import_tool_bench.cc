// kelvanis-db import of bookmark files as a user runs it: one process a
// call, Japanese titles and notes from the installed Japanese manual pages
// (manpages-ja).
//
//   import_tool_bench [--tool KELVANIS_DB] [--cap SECONDS] [links ...]
//                                          (by default 10000 40000 320000)
//
// For each count it writes a bookmark file of that many links (titles,
// notes and folder names taken in turn from the manual pages' lines) and
// imports it twice into a fresh database: once into the empty collection
// (every link added) and once more (every link already present). It prints
// the seconds of each call, the microseconds per link, the per-link cost as
// a ratio to the first count's (1.0 is linear growth) and the largest
// resident memory of the call's process. Then the same for a link whose
// title is 1 MB and 4 MB of "&" without ";" (the character reference
// decoder), per byte. A call still running after --cap seconds (default
// 600) is ended and printed as such.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/utf8_check.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Took {
  double seconds = -1;  // -1: failed; -2: ended at the cap
  long max_rss_kb = 0;
};

// Runs `tool --dir DIR import FILE`, its output thrown away.
Took Import(const std::string& tool, const fs::path& dir, const fs::path& file, double cap) {
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout) ||
        !std::freopen((dir / "import.err").c_str(), "w", stderr)) {
      _exit(127);
    }
    execl(tool.c_str(), tool.c_str(), "--dir", dir.c_str(), "import", file.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return {};
    if (std::chrono::duration<double>(Clock::now() - start).count() > cap) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      return {-2, usage.ru_maxrss};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream err(dir / "import.err");
    std::string line;
    while (std::getline(err, line)) std::printf("  %s\n", line.c_str());
    return {};
  }
  return {std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss};
}

// Lines of Japanese text from the manual pages: no roff requests, at least
// one byte beyond ASCII, no character a bookmark file would need escaped.
std::vector<std::string> ManualLines() {
  std::vector<std::string> lines;
  const fs::path folder = "/usr/share/man/ja/man1";
  std::error_code error;
  std::vector<fs::path> pages;
  for (const auto& item : fs::directory_iterator(folder, error)) pages.push_back(item.path());
  std::sort(pages.begin(), pages.end());
  for (const fs::path& page : pages) {
    const std::string command = "gzip -dc '" + page.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) continue;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      std::string line = buffer;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      if (line.empty() || line[0] == '.' || line[0] == '\'' ||
          line.find_first_of("<>&\"\\") != std::string::npos || line.size() > 240) {
        continue;
      }
      bool japanese = false;
      for (char c : line) japanese = japanese || static_cast<unsigned char>(c) >= 0x80;
      if (japanese && IsValidUtf8(line)) lines.push_back(line);
    }
    pclose(pipe);
    if (lines.size() > 200000) break;
  }
  return lines;
}

// A bookmark file of `links` links in folders of 50, texts from `lines`.
void WriteBookmarks(const fs::path& file, int links, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::binary);
  out << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
         "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
  size_t next = 0;
  auto line = [&]() -> const std::string& { return lines[next++ % lines.size()]; };
  for (int n = 0; n < links; ++n) {
    if (n % 50 == 0) {
      if (n > 0) out << "    </DL><p>\n";
      // A folder name of the line's first few characters.
      std::string name = line().substr(0, 30);
      while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) {
        name.pop_back();
      }
      if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
      out << "    <DT><H3>" << name << "</H3>\n    <DL><p>\n";
    }
    out << "        <DT><A HREF=\"https://example.test/" << n << "/page.html\" ADD_DATE=\""
        << 1600000000 + n << "\" TAGS=\"" << n % 97 << "\">" << line() << "</A>\n";
    if (n % 3 == 0) out << "        <DD>" << line() << "\n";
  }
  out << "    </DL><p>\n</DL><p>\n";
}

void PrintTook(const char* what, const Took& took, double units, double first_per_unit,
               const char* unit, double scale) {
  if (took.seconds == -2) {
    std::printf("  %-22s ended at the cap\n", what);
    return;
  }
  if (took.seconds < 0) {
    std::printf("  %-22s FAILED\n", what);
    return;
  }
  const double per_unit = took.seconds / units * scale;
  std::printf("  %-22s %9.3f s  %9.3f %s  ratio %6.2f  max RSS %7.1f MB\n", what, took.seconds,
              per_unit, unit, first_per_unit > 0 ? per_unit / first_per_unit : 1.0,
              took.max_rss_kb / 1024.0);
}

int Run(const std::string& tool, double cap, const std::vector<int>& counts) {
  const std::vector<std::string> lines = ManualLines();
  if (lines.empty()) {
    std::fprintf(stderr, "no Japanese manual pages in /usr/share/man/ja (manpages-ja)\n");
    return 1;
  }
  char pattern[] = "/tmp/kelvanis-import-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  std::printf("kelvanis-db import of bookmark files (%zu lines of Japanese manual pages)\n",
              lines.size());
  int result = 0;
  double first_added = -1;
  double first_present = -1;
  for (int links : counts) {
    const fs::path dir = root / std::to_string(links);
    fs::create_directories(dir);
    const fs::path file = dir / "bookmarks.html";
    WriteBookmarks(file, links, lines);
    std::printf("%d links (%.1f MB):\n", links, fs::file_size(file) / 1e6);
    if (std::system((tool + " --dir " + dir.string() + " init").c_str()) != 0) return 1;
    const Took added = Import(tool, dir, file, cap);
    const double added_per_link = added.seconds / links * 1e6;
    PrintTook("into an empty one", added, links, first_added, "us/link", 1e6);
    if (first_added < 0 && added.seconds > 0) first_added = added_per_link;
    if (added.seconds < 0) {
      result = 1;
      fs::remove_all(dir);
      continue;
    }
    const Took present = Import(tool, dir, file, cap);
    PrintTook("again (all present)", present, links, first_present, "us/link", 1e6);
    if (first_present < 0 && present.seconds > 0) first_present = present.seconds / links * 1e6;
    if (present.seconds < 0) result = 1;
    fs::remove_all(dir);
  }
  std::printf("a title of \"&\" without \";\" (less the %s of a one-link file):\n", "seconds");
  double first_byte = -1;
  double baseline = 0;
  for (int megabytes : {0, 1, 4}) {
    const fs::path dir = root / ("amp" + std::to_string(megabytes));
    fs::create_directories(dir);
    const fs::path file = dir / "amp.html";
    {
      std::ofstream out(file, std::ios::binary);
      out << "<DL><p>\n<DT><A HREF=\"https://example.test/\">"
          << std::string(static_cast<size_t>(megabytes) << 20, '&') << "</A>\n</DL><p>\n";
    }
    if (std::system((tool + " --dir " + dir.string() + " init").c_str()) != 0) return 1;
    Took took = Import(tool, dir, file, cap);
    if (megabytes == 0) {
      baseline = took.seconds > 0 ? took.seconds : 0;
      std::printf("  one-link file          %9.3f s\n", baseline);
      fs::remove_all(dir);
      continue;
    }
    if (took.seconds > 0) took.seconds = std::max(took.seconds - baseline, 1e-6);
    const std::string what = std::to_string(megabytes) + " MB";
    PrintTook(what.c_str(), took, static_cast<double>(megabytes) * (1 << 20), first_byte, "ns/byte",
              1e9);
    if (first_byte < 0 && took.seconds > 0) {
      first_byte = took.seconds / (static_cast<double>(megabytes) * (1 << 20)) * 1e9;
    }
    if (took.seconds < 0 && took.seconds != -2) result = 1;
    fs::remove_all(dir);
  }
  fs::remove_all(root);
  return result;
}

}  // namespace
}  // namespace kelvanis

int main(int argc, char** argv) {
  std::string tool = KELVANIS_DB_TOOL;
  double cap = 600;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--tool" && i + 1 < argc) {
      tool = argv[++i];
    } else if (arg == "--cap" && i + 1 < argc) {
      cap = std::atof(argv[++i]);
    } else {
      counts.push_back(std::atoi(argv[i]));
    }
  }
  if (counts.empty()) counts = {10000, 40000, 320000};
  return kelvanis::Run(tool, cap, counts);
}
