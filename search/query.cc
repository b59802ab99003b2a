#include "search/query.h"

#include <algorithm>

#include "search/fold.h"

namespace kelvanis {
namespace {

void AddForm(QueryWord& word, std::string form) {
  if (form.empty()) return;
  if (std::find(word.forms.begin(), word.forms.end(), form) == word.forms.end()) {
    word.forms.push_back(std::move(form));
  }
}

size_t CharacterCount(std::string_view utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

std::vector<QueryWord> ParseQuery(std::string_view query, Romaji& romaji) {
  const std::string folded = Fold(query);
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
    i = end;
    if (std::find(seen.begin(), seen.end(), text) != seen.end()) continue;
    seen.push_back(text);
    QueryWord word;
    word.forms.push_back(text);
    if (std::optional<std::string> kana = romaji.Hiragana(text)) {
      AddForm(word, *kana);
      // A loose form of one character ("oo" is お) would find nearly
      // everything.
      std::string loose = Loose(*kana);
      if (CharacterCount(loose) >= 2) AddForm(word, std::move(loose));
    }
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace kelvanis
