#include "search/fold.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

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

// Variant forms of kanji and their usual forms, by variant. These are the
// kanji of code page 932's IBM extension (the rows a Japanese PC adds to JIS
// X 0208, where names keep their own forms) that Unicode's Unihan database
// (Unihan_Variants: kSemanticVariant, kZVariant) links to a JIS X 0208 kanji
// of the same word; 德 (whose Unihan links skip 徳) is the same pair by the
// Japanese standard forms; and 𠮷, Unihan's kSpoofingVariant of 吉 and the
// best known variant outside code page 932. NFKC already folds the
// compatibility kanji that have a decomposition (礼 U+FA18 to 礼).
constexpr std::pair<char32_t, char32_t> kVariants[] = {
    {U'德', U'徳'}, {U'悅', U'悦'}, {U'敎', U'教'}, {U'昻', U'昂'}, {U'晳', U'晰'}, {U'栁', U'柳'},
    {U'濵', U'濱'}, {U'緖', U'緒'}, {U'羡', U'羨'}, {U'賴', U'頼'}, {U'郞', U'郎'}, {U'鄕', U'郷'},
    {U'髙', U'高'}, {U'黑', U'黒'}, {U'﨑', U'崎'}, {U'𠮷', U'吉'},
};
static_assert(std::is_sorted(std::begin(kVariants), std::end(kVariants)));

// One bit for each variant's code point modulo 64: most kanji are passed
// over by one test.
constexpr uint64_t kVariantBits = [] {
  uint64_t bits = 0;
  for (const auto& variant : kVariants) bits |= uint64_t{1} << (variant.first & 63);
  return bits;
}();

// The usual form of kanji `c`, or `c` itself.
char32_t UsualForm(char32_t c) {
  if (c < kVariants[0].first || ((kVariantBits >> (c & 63)) & 1) == 0) return c;
  auto it = std::lower_bound(std::begin(kVariants), std::end(kVariants), std::make_pair(c, U'\0'));
  return it != std::end(kVariants) && it->first == c ? it->second : c;
}

// Katakana (ァ-ヶ, ヽ, ヾ) to the hiragana of the same sound, and variant
// kanji to their usual forms, in one pass over the text.
void HiraganaAndUsualKanji(icu::UnicodeString& text) {
  const int32_t length = text.length();
  char16_t* units = text.getBuffer(length);
  if (units == nullptr) return;
  int32_t i = 0;
  int32_t variant = -1;
  for (; i < length; ++i) {
    const char16_t unit = units[i];
    if (unit < u'\u30A1') continue;
    if (unit <= u'\u30F6' || unit == u'\u30FD' || unit == u'\u30FE') {
      units[i] = static_cast<char16_t>(unit - 0x60);
      continue;
    }
    if (variant >= 0 || unit < kVariants[0].first) continue;
    UChar32 c = unit;
    if (U16_IS_LEAD(unit) && i + 1 < length && U16_IS_TRAIL(units[i + 1])) {
      c = U16_GET_SUPPLEMENTARY(unit, units[i + 1]);
    }
    if (UsualForm(static_cast<char32_t>(c)) != static_cast<char32_t>(c)) variant = i;
  }
  text.releaseBuffer(length);
  if (variant < 0) return;
  i = variant;
  while (i < text.length()) {
    const UChar32 c = text.char32At(i);
    const int32_t size = U16_LENGTH(c);
    const char32_t usual = UsualForm(static_cast<char32_t>(c));
    if (usual != static_cast<char32_t>(c)) {
      text.replace(i, size, static_cast<UChar32>(usual));
      i += U16_LENGTH(static_cast<UChar32>(usual));
    } else {
      i += size;
    }
  }
}

std::string FoldUnits(const icu::UnicodeString& source) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString folded = NfkcCasefold().normalize(source, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU normalization failed");
  HiraganaAndUsualKanji(folded);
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

// The large kana for a small one that loose text writes large (ぁ as あ,
// so that "uebu" meets ウェブ); none for the rest.
std::string_view LargeKana(char32_t c) {
  switch (c) {
    case U'ぁ':
      return "あ";
    case U'ぃ':
      return "い";
    case U'ぅ':
      return "う";
    case U'ぇ':
      return "え";
    case U'ぉ':
      return "お";
    case U'ゎ':
      return "わ";
    case U'ゕ':
      return "か";
    case U'ゖ':
      return "け";
    default:
      return {};
  }
}

// Calls keep(begin, end, text) for every code point [begin, end) of
// `folded` that the loose form keeps, `text` being what it keeps of it.
template <typename Keep>
void ForEachLooseCodePoint(std::string_view folded, Keep keep) {
  char vowel = 0;
  int32_t i = 0;
  const int32_t size = static_cast<int32_t>(folded.size());
  while (i < size) {
    int32_t begin = i;
    UChar32 c;
    U8_NEXT(folded.data(), i, size, c);
    std::string_view kept =
        folded.substr(static_cast<size_t>(begin), static_cast<size_t>(i - begin));
    if (c >= 0) {
      std::string_view large = LargeKana(static_cast<char32_t>(c));
      if (!large.empty()) {
        kept = large;
        int32_t at = 0;
        U8_NEXT(large.data(), at, static_cast<int32_t>(large.size()), c);
      }
    }
    if (c >= 0 && Lengthens(vowel, static_cast<char32_t>(c))) {
      vowel = 0;  // a long vowel is lengthened once: ああああ is ああ
      continue;
    }
    vowel = c >= 0 ? VowelOf(static_cast<char32_t>(c)) : 0;
    keep(static_cast<size_t>(begin), kept);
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
    HiraganaAndUsualKanji(units);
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
  ForEachLooseCodePoint(text, [&](size_t begin, std::string_view kept) {
    loose.Append(kept, folded.SourceOf(begin));
  });
  return loose;
}

std::string Loose(std::string_view folded) {
  std::string loose;
  loose.reserve(folded.size());
  ForEachLooseCodePoint(folded, [&](size_t, std::string_view kept) { loose += kept; });
  return loose;
}

MappedText UsualKanji(std::string_view text) {
  bool any = false;
  int32_t i = 0;
  const int32_t size = static_cast<int32_t>(text.size());
  while (i < size && !any) {
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    any = c >= 0 && UsualForm(static_cast<char32_t>(c)) != static_cast<char32_t>(c);
  }
  if (!any) return MappedText::InPlace(std::string(text));
  MappedText usual(text.size());
  i = 0;
  while (i < size) {
    const int32_t begin = i;
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    const char32_t form = c >= 0 ? UsualForm(static_cast<char32_t>(c)) : 0;
    if (c >= 0 && form != static_cast<char32_t>(c)) {
      char bytes[U8_MAX_LENGTH];
      int32_t length = 0;
      U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(form));
      usual.Append(std::string_view(bytes, static_cast<size_t>(length)),
                   static_cast<size_t>(begin));
    } else {
      usual.Append(text.substr(static_cast<size_t>(begin), static_cast<size_t>(i - begin)),
                   static_cast<size_t>(begin));
    }
  }
  return usual;
}

bool IsKanji(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF) || c == U'々' ||
         c == U'〆' || c == U'ヶ';
}

}  // namespace kelvanis
