/*
 * ReadProfileString loads the whole file, walks it line by line while tracking whether the latest
 * section header names the wanted section, and returns the first matching key's trimmed, unquoted
 * value, cut in length. Trim and SameName do the trimming and the case-blind comparing.
 * ReadSiteUrl reads one setting through it and converts that setting to Shift_JIS.
 */
#include "settings/settings.h"

#include <fstream>
#include <iterator>

#include "codec/sjis.h"
#include "codec/utf8_check.h"

namespace kelvanis {

namespace {

std::string_view Trim(std::string_view text) {
  const char* kSpace = " \t";
  size_t first = text.find_first_not_of(kSpace);
  // A line of only spaces and tabs, or an empty one, trims to an empty view.
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// Only A to Z are folded; every other byte must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string(default_value);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string_view rest(content);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);

  bool in_section = false;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line with no newline is consumed whole.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // CR is removed before trimming, so a CR LF line trims like an LF line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    // A header without "]" leaves the current section as it was.
    if (line.front() == '[') {
      size_t close = line.find(']');
      if (close != std::string_view::npos) {
        // Each later header sets this again, so a key counts only under the header seen most
        // recently, and a section repeated in the file is searched each time.
        in_section = SameName(Trim(line.substr(1, close - 1)), section);
      }
      continue;
    }
    if (!in_section) continue;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // The first matching key returns, so later duplicates are ignored.
    if (!SameName(Trim(line.substr(0, equals)), key)) continue;
    std::string_view value = Trim(line.substr(equals + 1));
    // "'x'" becomes x, while a value opened and closed by different quotes keeps both.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // The cut is counted in bytes after the quotes are removed.
    return std::string(value.substr(0, kMaxSettingValueBytes));
  }
  return std::string(default_value);
}

std::string ReadSiteUrl(const std::string& app_dir) {
  std::string value = ReadProfileString(app_dir + "kelvanis.ini", "common", "home_url", "");
  // A file saved in another character set is taken as it stands.
  if (!IsValidUtf8(value)) return value;
  return Utf8ToSjis(value);
}

}  // namespace kelvanis
