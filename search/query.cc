#include "search/query.h"

#include <string.h>

#include <algorithm>

#include "search/find_bytes.h"
#include "search/fold.h"

namespace kelvanis {
namespace {

void AddForm(QueryWord& word, QueryForm form) {
  if (form.text.empty()) return;
  if (std::find(word.forms.begin(), word.forms.end(), form) == word.forms.end()) {
    word.forms.push_back(std::move(form));
  }
}

size_t CharacterCount(std::string_view utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The kana forms of one romaji reading.
void AddReading(QueryWord& word, const RomajiReading& reading) {
  std::vector<std::string> next;
  if (!reading.pending.empty()) {
    next = Romaji::Continuations(reading.pending);
    if (next.empty()) return;
  }
  AddForm(word, QueryForm{reading.kana, next});
  // A loose form of one character ("oo" is お) would find nearly
  // everything.
  std::string loose = Loose(reading.kana);
  if (CharacterCount(loose) + (next.empty() ? 0 : 1) < 2) return;
  for (std::string& kana : next) kana = Loose(kana);
  AddForm(word, QueryForm{std::move(loose), std::move(next)});
}

}  // namespace

std::vector<QueryWord> ParseQuery(std::string_view query, const Romaji& romaji) {
  const MappedText mapped = FoldMapped(query);
  const std::string& folded = mapped.text();
  // Where the last word starts, for the syllable being typed.
  size_t last_start = folded.size();
  while (last_start > 0 && static_cast<unsigned char>(folded[last_start - 1]) <= 0x20) --last_start;
  while (last_start > 0 && static_cast<unsigned char>(folded[last_start - 1]) > 0x20) --last_start;
  std::vector<std::string> seen;
  std::vector<QueryWord> words;
  size_t i = 0;
  while (i < folded.size()) {
    // Folding turns every Unicode space into U+0020; control characters and
    // NUL also separate words, so no word holds a byte the index uses
    // between its texts.
    while (i < folded.size() && static_cast<unsigned char>(folded[i]) <= 0x20) ++i;
    size_t end = i;
    while (end < folded.size() && static_cast<unsigned char>(folded[end]) > 0x20) ++end;
    if (end == i) break;
    std::string text = folded.substr(i, end - i);
    const bool last = i == last_start;
    auto [source_begin, source_end] = mapped.SourceRange(i, end);
    i = end;
    if (std::find(seen.begin(), seen.end(), text) != seen.end()) continue;
    seen.push_back(text);
    QueryWord word;
    word.typed = std::string(query.substr(source_begin, source_end - source_begin));
    word.forms.push_back(QueryForm{text, {}});
    for (const RomajiReading& reading : romaji.Readings(text, last)) AddReading(word, reading);
    words.push_back(std::move(word));
  }
  return words;
}

std::pair<size_t, size_t> FindForm(std::string_view text, const QueryForm& form, size_t from) {
  const size_t size = form.text.size();
  while (from <= text.size()) {
    const size_t at = FindBytes(text, form.text, from);
    if (at == std::string_view::npos) break;
    if (form.next.empty()) return {at, size};
    const std::string_view after = text.substr(at + size);
    for (const std::string& kana : form.next) {
      if (after.starts_with(kana)) return {at, size + kana.size()};
    }
    from = at + 1;
  }
  return {std::string_view::npos, 0};
}

}  // namespace kelvanis
