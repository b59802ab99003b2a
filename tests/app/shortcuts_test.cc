// The README's key table and the manual page's KEYS section list exactly the
// keys of the window's one table, in its order and with its words.
#include "app/shortcuts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"

namespace kelvanis {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

Rows FromTable() {
  Rows rows;
  for (const Shortcut& shortcut : Shortcuts()) rows.emplace_back(shortcut.keys, shortcut.doc);
  return rows;
}

// The rows "| keys | doc |" of the table under "### Keys".
Rows FromReadme(const std::string& text) {
  Rows rows;
  std::istringstream lines(text.substr(text.find("### Keys\n")));
  std::string line;
  bool in_table = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("|---")) {
      in_table = true;
      continue;
    }
    if (!in_table) continue;
    if (!line.starts_with("| ")) break;
    const size_t middle = line.find(" | ", 2);
    if (middle == std::string::npos || !line.ends_with(" |")) {
      rows.emplace_back(line, "(not a row of two cells)");
      continue;
    }
    rows.emplace_back(line.substr(2, middle - 2),
                      line.substr(middle + 3, line.size() - 2 - (middle + 3)));
  }
  return rows;
}

// The entries ".TP", ".B keys", "doc" of the section ".SH KEYS".
Rows FromManPage(const std::string& text) {
  Rows rows;
  const size_t start = text.find(".SH KEYS\n");
  if (start == std::string::npos) return rows;
  std::istringstream lines(text.substr(start + 9));
  std::string line;
  while (std::getline(lines, line) && line == ".TP") {
    std::string keys, doc;
    std::getline(lines, keys);
    std::getline(lines, doc);
    rows.emplace_back(keys.starts_with(".B ") ? keys.substr(3) : "(no .B line) " + keys, doc);
  }
  return rows;
}

TEST(ShortcutsTest, ReadmeAndManualPageListTheWindowsKeys) {
  const Rows expected = FromTable();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(FromReadme(testing::ReadFile(KELVANIS_SOURCE_DIR "/README.md")), expected);
  EXPECT_EQ(FromManPage(testing::ReadFile(KELVANIS_SOURCE_DIR "/packaging/kelvanis.1")), expected);
}

}  // namespace
}  // namespace kelvanis
