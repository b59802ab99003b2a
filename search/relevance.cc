#include "search/relevance.h"

#include <unicode/utf8.h>

#include <algorithm>

#include "search/fold.h"

namespace kelvanis {
namespace {

// By field: title, description, keywords, route.
constexpr int kFieldWeight[] = {4000, 2000, 3000, 1000};
constexpr int kWholeWord = 600;
constexpr int kStartOfWord = 300;
constexpr int kAsTyped = 200;
constexpr int kAsFolded = 100;
constexpr int kEarliest = 99;  // at the first character, one less for each after
constexpr int kEachMoreWordInOneField = 500;
static_assert(kWholeWord + kAsTyped + kEarliest == kMostPerWord);
constexpr int kOccurrencesLooked = 4;

enum class Kind { kEdge, kLatin, kHiragana, kKatakana, kKanji, kOther };

Kind KindOf(UChar32 c) {
  if (c < 0) return Kind::kEdge;
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? Kind::kLatin
                                                                                      : Kind::kEdge;
  }
  if ((c >= 0x3000 && c <= 0x303F) || c == 0x30FB || (c >= 0xFF00 && c <= 0xFF0F) ||
      (c >= 0x2000 && c <= 0x206F)) {
    return Kind::kEdge;  // spaces and punctuation
  }
  if (c >= 0x3041 && c <= 0x309F) return Kind::kHiragana;
  if ((c >= 0x30A0 && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF9F)) return Kind::kKatakana;
  if (IsKanji(static_cast<char32_t>(c))) return Kind::kKanji;
  return (c >= 0xC0 && c < 0x2000) ? Kind::kLatin : Kind::kOther;
}

UChar32 Before(std::string_view text, size_t at) {
  if (at == 0) return -1;
  int32_t i = static_cast<int32_t>(at);
  UChar32 c;
  U8_PREV(text.data(), 0, i, c);
  return c;
}

UChar32 At(std::string_view text, size_t at) {
  if (at >= text.size()) return -1;
  int32_t i = static_cast<int32_t>(at);
  UChar32 c;
  U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
  return c;
}

// True when a word starts (or ends) between the characters `outside` and
// `inside`.
bool Boundary(UChar32 outside, UChar32 inside) {
  const Kind out = KindOf(outside);
  return out == Kind::kEdge || out != KindOf(inside);
}

int CharactersBefore(std::string_view text, size_t at) {
  return static_cast<int>(
      std::count_if(text.begin(), text.begin() + static_cast<ptrdiff_t>(at),
                    [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The byte position of character `index` of `text`.
size_t ByteOf(std::string_view text, int index) {
  int32_t i = 0;
  for (; index > 0 && i < static_cast<int32_t>(text.size()); --index) {
    U8_FWD_1(text.data(), i, static_cast<int32_t>(text.size()));
  }
  return static_cast<size_t>(i);
}

// True when the match [at, at + length) of `text` starts (or ends) a word.
// Where the folded text has as many characters as the text shown, they
// correspond one to one and the text shown tells more: katakana from
// hiragana (カフェの: a word ends after カフェ).
struct Edges {
  bool starts, ends;
};
Edges EdgesOf(std::string_view text, std::string_view shown, bool same_characters, size_t at,
              size_t length) {
  if (same_characters) {
    const int first = CharactersBefore(text, at);
    const int last = CharactersBefore(text, at + length);
    const size_t begin = ByteOf(shown, first);
    const size_t end = begin + ByteOf(shown.substr(begin), last - first);
    text = shown;
    at = begin;
    length = end - begin;
  }
  return {Boundary(Before(text, at), At(text, at)),
          Boundary(At(text, at + length), Before(text, at + length))};
}

// The figure of `word` in `field` (by SearchField order), 0 when it does not
// occur there.
int WordInField(const FieldTexts& field, int field_index, const QueryWord& word) {
  const int weight = kFieldWeight[field_index];
  int best = 0;
  size_t segment_begin = 0;
  for (int segment = 0; segment_begin <= field.searchable.size(); ++segment) {
    size_t segment_end = field.searchable.find('\0', segment_begin);
    if (segment_end == std::string_view::npos) segment_end = field.searchable.size();
    const std::string_view text =
        field.searchable.substr(segment_begin, segment_end - segment_begin);
    int same_characters = -1;  // unknown until a match asks
    for (size_t form = 0; form < word.forms.size(); ++form) {
      int likeness = 0;
      if (segment == 0 && form == 0) {
        likeness = field.shown.find(word.typed) != std::string_view::npos ? kAsTyped : kAsFolded;
      }
      size_t from = 0;
      for (int seen = 0; seen < kOccurrencesLooked; ++seen) {
        auto [at, length] = FindForm(text, word.forms[form], from);
        if (at == std::string_view::npos) break;
        if (same_characters < 0) {
          same_characters = segment == 0 && CharactersBefore(text, text.size()) ==
                                                CharactersBefore(field.shown, field.shown.size());
        }
        auto [starts, ends] = EdgesOf(text, field.shown, same_characters == 1, at, length);
        const int position = std::max(0, kEarliest - CharactersBefore(text, at));
        const int figure = weight +
                           (starts && ends ? kWholeWord
                            : starts       ? kStartOfWord
                                           : 0) +
                           likeness + position;
        best = std::max(best, figure);
        from = at + 1;
      }
    }
    segment_begin = segment_end + 1;
  }
  return best;
}

// The fields by weight: title, keywords, description, route.
constexpr int kByWeight[] = {0, 2, 1, 3};

// The best field in `bits`, -1 for none.
int BestField(unsigned bits) {
  for (int field : kByWeight) {
    if (bits & (1u << field)) return field;
  }
  return -1;
}

}  // namespace

int RelevanceFloor(std::span<const unsigned> word_fields) {
  int floor = 0;
  std::array<int, 4> words_in_field{};
  for (unsigned bits : word_fields) {
    const int best = BestField(bits);
    if (best >= 0) floor += kFieldWeight[best];
    for (int field = 0; field < 4; ++field) words_in_field[field] += (bits >> field) & 1;
  }
  const int most = *std::max_element(words_in_field.begin(), words_in_field.end());
  return floor + (most > 1 ? kEachMoreWordInOneField * (most - 1) : 0);
}

int Relevance(const std::array<FieldTexts, 4>& fields, const std::vector<QueryWord>& words,
              std::span<const unsigned> word_fields) {
  int figure = RelevanceFloor(word_fields);
  for (size_t word = 0; word < words.size() && word < word_fields.size(); ++word) {
    const int best = BestField(word_fields[word]);
    if (best >= 0) {
      figure += std::max(0, WordInField(fields[best], best, words[word]) - kFieldWeight[best]);
    }
  }
  return figure;
}

}  // namespace kelvanis
