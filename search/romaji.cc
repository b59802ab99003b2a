#include "search/romaji.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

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

std::optional<std::string> Romaji::Hiragana(std::string_view word) {
  bool has_letter = false;
  for (char c : word) {
    if (c >= 'a' && c <= 'z') {
      has_letter = true;
    } else if (c != '-' && c != '\'') {
      return std::nullopt;
    }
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
