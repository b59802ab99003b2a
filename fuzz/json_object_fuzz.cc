// ParseFlatObject, the reader of kelvanis-db's JSON lines, on any line: a
// refusal names its cause, and an accepted object written back with
// JsonString parses to the same members.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "tools/json.h"

using kelvanis::JsonString;
using kelvanis::JsonValue;
using kelvanis::ParseFlatObject;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::map<std::string, JsonValue> members;
  std::string error;
  if (!ParseFlatObject(line, &members, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }

  std::string written = "{";
  for (const auto& [name, value] : members) {
    if (written.size() > 1) written += ",";
    written += JsonString(name) + ":" + (value.is_string ? JsonString(value.text) : value.text);
  }
  written += "}";
  std::map<std::string, JsonValue> again;
  FUZZ_CHECK(ParseFlatObject(written, &again, &error));
  FUZZ_CHECK(again.size() == members.size());
  for (const auto& [name, value] : members) {
    const auto it = again.find(name);
    FUZZ_CHECK(it != again.end());
    FUZZ_CHECK(it->second.is_string == value.is_string && it->second.text == value.text);
  }
  return 0;
}
