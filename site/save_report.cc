#include "site/save_report.h"

#include <vector>

#include "codec/hex.h"
#include "codec/sjis.h"
#include "codec/utf8_check.h"
#include "store/store.h"
#include "texts/fill.h"
#include "texts/texts.h"

namespace kelvanis {

namespace {

// Characters named at most in one sentence.
constexpr size_t kMaxNamed = 5;

size_t CharacterCount(std::string_view utf8) {
  size_t count = 0;
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count;
}

// A typed reference at the start of `text` that is shown as its character
// ("&#128512;" shows as 😀), or "".
std::string_view TypedReference(std::string_view text) {
  const size_t end = text.find(';');
  if (text.empty() || text.front() != '&' || end == std::string_view::npos || end > 10) return {};
  const std::string_view reference = text.substr(0, end + 1);
  return SjisCharSize(reference, 0) == reference.size() ? reference : std::string_view();
}

// "「〜」→「～」" for each character of `posted` that is stored in another
// form, and for each typed reference shown as its character, up to the first
// `kept` bytes of its stored form; each pair once.
std::vector<std::string> ChangedCharacters(std::string_view posted, size_t kept) {
  std::vector<std::string> pairs;
  size_t stored_bytes = 0;
  while (!posted.empty()) {
    const Utf8Sequence sequence = ReadUtf8Sequence(posted);
    std::string_view typed = TypedReference(posted);
    if (typed.empty()) typed = posted.substr(0, sequence.size);
    posted.remove_prefix(typed.size());
    const std::string stored = Utf8ToSjis(typed);
    stored_bytes += stored.size();
    if (stored_bytes > kept || typed.front() == '\0') break;
    const std::string shown = SjisToDisplayUtf8(stored);
    if (shown == typed) continue;
    const std::string pair = sequence.well_formed
                                 ? Fill(kChangedCharacter, {{"typed", typed}, {"stored", shown}})
                                 : Fill(kChangedBytes, {{"stored", shown}});
    bool known = false;
    for (const std::string& seen : pairs) known = known || seen == pair;
    if (!known) pairs.push_back(pair);
  }
  return pairs;
}

}  // namespace

std::string StoredDifference(std::string_view posted, std::string_view stored) {
  const std::string shown = SjisToDisplayUtf8(stored);
  if (shown == posted) return "";
  const std::string full = Utf8ToSjis(posted);
  const std::string kept = HexDecode(StoredText(full));
  if (kept != stored) return kStoredOtherwiseNote;

  std::string text;
  if (kept.size() < full.size()) {
    const size_t dropped = CharacterCount(SjisToDisplayUtf8(full)) - CharacterCount(shown);
    text = Fill(kCutNote, {{"limit", std::to_string(kMaxStoredValueBytes)},
                           {"count", std::to_string(dropped)}});
  }
  const std::vector<std::string> pairs = ChangedCharacters(posted, kept.size());
  if (!pairs.empty()) {
    std::string named;
    for (size_t i = 0; i < pairs.size() && i < kMaxNamed; ++i) {
      named += (i == 0 ? "" : kListSeparator) + pairs[i];
    }
    text +=
        Fill(pairs.size() > kMaxNamed ? kChangedMoreNote : kChangedNote, {{"characters", named}});
  }
  if (posted.find('\0') != std::string_view::npos) {
    text += kNulNote;
  }
  return text.empty() ? kStoredOtherwiseNote : text;
}

}  // namespace kelvanis
