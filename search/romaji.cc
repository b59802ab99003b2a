#include "search/romaji.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace kelvanis {

Romaji::Romaji() {
  UErrorCode status = U_ZERO_ERROR;
  transliterator_.reset(
      icu::Transliterator::createInstance("Latin-Hiragana", UTRANS_FORWARD, status));
  if (U_FAILURE(status) || !transliterator_) {
    throw std::runtime_error(std::string("ICU Latin-Hiragana unavailable: ") + u_errorName(status));
  }
}

Romaji::~Romaji() = default;

namespace {

// Long vowels with a macron, as Hepburn writes them.
constexpr std::string_view kLongVowels[] = {"ā", "ī", "ū", "ē", "ō"};

}  // namespace

std::optional<std::string> Romaji::Hiragana(std::string_view word) {
  bool has_letter = false;
  for (size_t i = 0; i < word.size();) {
    const char c = word[i];
    if ((c >= 'a' && c <= 'z') || c == '-' || c == '\'') {
      has_letter = has_letter || c >= 'a';
      ++i;
      continue;
    }
    auto vowel = std::find_if(std::begin(kLongVowels), std::end(kLongVowels),
                              [&](std::string_view v) { return word.substr(i).starts_with(v); });
    if (vowel == std::end(kLongVowels)) return std::nullopt;
    has_letter = true;
    i += vowel->size();
  }
  if (!has_letter) return std::nullopt;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
  transliterator_->transliterate(text);
  std::string kana;
  text.toUTF8String(kana);
  for (char c : kana) {
    if ((c >= 'a' && c <= 'z') || c == '\'') return std::nullopt;
  }
  return kana;
}

}  // namespace kelvanis
