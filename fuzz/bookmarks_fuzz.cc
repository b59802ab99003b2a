// ReadBookmarks, the reader of browsers' bookmark files, on any text: a
// refusal names its line; every entry read asks for a new id, is a link
// that may be stored (never javascript:, data: or place:), and has its URL
// once; a date is in the stored form.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "tools/bookmarks.h"

namespace {

std::string LowerScheme(const std::string& url) {
  std::string scheme;
  for (char c : url) {
    if (c == ':') break;
    if (static_cast<unsigned char>(c) <= 0x20) continue;
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return scheme;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<kelvanis::ImportedEntry> entries;
  std::vector<std::string> notes;
  std::string error;
  if (!kelvanis::ReadBookmarks("f", text, &entries, &notes, &error)) {
    FUZZ_CHECK(error.rfind("f:", 0) == 0);
    return 0;
  }
  std::set<std::string> urls;
  for (const kelvanis::ImportedEntry& entry : entries) {
    FUZZ_CHECK(entry.id == 0);
    FUZZ_CHECK(entry.line >= 1);
    FUZZ_CHECK(entry.edate.size() == 19);
    if (entry.rout.find(':') != std::string::npos) {
      const std::string scheme = LowerScheme(entry.rout);
      FUZZ_CHECK(scheme != "javascript" && scheme != "data" && scheme != "place");
    }
    FUZZ_CHECK(entry.rout.empty() || urls.insert(entry.rout).second);
  }
  return 0;
}
