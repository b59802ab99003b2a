#include "search/fold.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace kelvanis {
namespace {

const icu::Normalizer2& NfkcCasefold() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCCasefoldInstance(status);
  if (U_FAILURE(status) || normalizer == nullptr) {
    throw std::runtime_error(std::string("ICU NFKC_Casefold unavailable: ") + u_errorName(status));
  }
  return *normalizer;
}

// Katakana (ァ-ヶ, ヽ, ヾ) to the hiragana of the same sound.
void KatakanaToHiragana(icu::UnicodeString& text) {
  for (int32_t i = 0; i < text.length(); ++i) {
    char16_t c = text.charAt(i);
    if ((c >= u'\u30A1' && c <= u'\u30F6') || c == u'\u30FD' || c == u'\u30FE') {
      text.setCharAt(i, static_cast<char16_t>(c - 0x60));
    }
  }
}

std::string FoldUnits(const icu::UnicodeString& source) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString folded = NfkcCasefold().normalize(source, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU normalization failed");
  KatakanaToHiragana(folded);
  std::string out;
  folded.toUTF8String(out);
  return out;
}

// The vowel each hiragana of U+3041-U+3096 ends in ('a', 'i', 'u', 'e',
// 'o'), 0 for ん, っ and the rest.
constexpr char32_t kFirstKana = U'ぁ';
constexpr auto kVowels = [] {
  constexpr std::u32string_view kRows[] = {
      U"ぁあかがさざただなはばぱまゃやらゎわ", U"ぃいきぎしじちぢにひびぴみり",
      U"ぅうくぐすずつづぬふぶぷむゅゆるゔ",   U"ぇえけげせぜてでねへべぺめれ",
      U"ぉおこごそぞとどのほぼぽもょよろを",
  };
  std::array<char, 0x56> vowels{};
  for (int row = 0; row < 5; ++row) {
    for (char32_t c : kRows[row]) vowels[c - kFirstKana] = "aiueo"[row];
  }
  return vowels;
}();

char VowelOf(char32_t c) {
  return c >= kFirstKana && c < kFirstKana + kVowels.size() ? kVowels[c - kFirstKana] : 0;
}

// True when `c` after a kana ending in `vowel` only lengthens it.
bool Lengthens(char vowel, char32_t c) {
  switch (c) {
    case U'ー':
    case U'-':
      return true;
    case U'う':
      return vowel == 'o' || vowel == 'u';
    case U'お':
      return vowel == 'o';
    case U'あ':
      return vowel == 'a';
    case U'い':
      return vowel == 'i';
    case U'え':
      return vowel == 'e';
    default:
      return false;
  }
}

// Calls keep(begin, end) for every code point of `folded` that the loose
// form keeps.
template <typename Keep>
void ForEachLooseCodePoint(std::string_view folded, Keep keep) {
  char vowel = 0;
  int32_t i = 0;
  const int32_t size = static_cast<int32_t>(folded.size());
  while (i < size) {
    int32_t begin = i;
    UChar32 c;
    U8_NEXT(folded.data(), i, size, c);
    if (c >= 0 && Lengthens(vowel, static_cast<char32_t>(c))) {
      vowel = 0;  // a long vowel is lengthened once: ああああ is ああ
      continue;
    }
    vowel = c >= 0 ? VowelOf(static_cast<char32_t>(c)) : 0;
    keep(static_cast<size_t>(begin), static_cast<size_t>(i));
  }
}

}  // namespace

std::string Fold(std::string_view text) {
  return FoldUnits(icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))));
}

MappedText FoldMapped(std::string_view text) {
  const icu::Normalizer2& normalizer = NfkcCasefold();
  // Text that normalization leaves alone only has its katakana turned into
  // hiragana, three bytes for three: every byte stays in place.
  icu::UnicodeString units = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  if (normalizer.isNormalized(units, status) && U_SUCCESS(status)) {
    KatakanaToHiragana(units);
    std::string folded;
    units.toUTF8String(folded);
    if (folded.size() == text.size()) return MappedText::InPlace(std::move(folded));
  }
  // Otherwise text split before every normalization boundary folds piece by
  // piece to the same result as a whole, and each piece knows where it came
  // from.
  MappedText mapped(text.size());
  icu::UnicodeString piece;
  size_t piece_begin = 0;
  int32_t i = 0;
  const int32_t size = static_cast<int32_t>(text.size());
  while (i < size) {
    int32_t begin = i;
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    if (c < 0) c = 0xFFFD;
    if (normalizer.hasBoundaryBefore(c) && !piece.isEmpty()) {
      mapped.Append(FoldUnits(piece), piece_begin);
      piece.remove();
    }
    if (piece.isEmpty()) piece_begin = static_cast<size_t>(begin);
    piece.append(c);
  }
  if (!piece.isEmpty()) mapped.Append(FoldUnits(piece), piece_begin);
  return mapped;
}

MappedText LooseMapped(const MappedText& folded) {
  const std::string& text = folded.text();
  MappedText loose(folded.SourceRange(0, text.size()).second);
  ForEachLooseCodePoint(text, [&](size_t begin, size_t end) {
    loose.Append(std::string_view(text).substr(begin, end - begin), folded.SourceOf(begin));
  });
  return loose;
}

std::string Loose(std::string_view folded) {
  std::string loose;
  loose.reserve(folded.size());
  ForEachLooseCodePoint(
      folded, [&](size_t begin, size_t end) { loose.append(folded, begin, end - begin); });
  return loose;
}

bool IsKanji(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF) || c == U'々' ||
         c == U'〆' || c == U'ヶ';
}

}  // namespace kelvanis
