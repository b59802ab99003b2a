// DecodeEntities, the character references of bookmark files, on any text
// and on the same text repeated to a megabyte, so that every short input
// is also a long run of it ("&" without ";" a million times): the result
// is never longer than the text, a text without "&" comes back as it is,
// and valid UTF-8 stays valid. A decoder that looked further than a
// reference can reach for each "&" takes seconds on the long runs and is
// reported by libFuzzer's -timeout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/utf8_check.h"
#include "fuzz/check.h"
#include "tools/bookmarks.h"

namespace {

void Check(std::string_view text) {
  const std::string decoded = kelvanis::DecodeEntities(text);
  FUZZ_CHECK(decoded.size() <= text.size());
  if (text.find('&') == std::string_view::npos) FUZZ_CHECK(decoded == text);
  if (kelvanis::IsValidUtf8(text)) FUZZ_CHECK(kelvanis::IsValidUtf8(decoded));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(text);
  if (size == 0) return 0;
  constexpr size_t kLong = 1 << 20;
  std::string repeated;
  repeated.reserve(kLong + size);
  while (repeated.size() < kLong) repeated += text;
  Check(repeated);
  return 0;
}
