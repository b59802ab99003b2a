// Romaji read as hiragana, the way Japanese input methods read it.
//
// One table (romaji.cc) holds every spelling that the common input methods
// accept: Hepburn, Kunrei and Nihon-shiki ("shi" and "si", "tsu" and "tu",
// "fu" and "hu", "sha" and "sya"), small kana ("xtu", "ltu", "xya", "la"),
// foreign sounds ("thi", "dhi", "twu", "whi", "we", "fa", "va", "je",
// "che", "tsa"), "-" as ー. Around the table, as input methods do: a doubled
// consonant is っ, "nn" and "n'" are ん, and so is an "n" before a consonant
// or at the end; Hepburn's "tch" (っち) and "m" before b or p (ん) are read
// too, and a long vowel with a macron is the vowel and ー.
//
// Where an input method and Hepburn read a spelling differently, both
// readings are given: "onna" is おんあ as an input method reads "nn" and おんな
// in Hepburn; "kojinyou" こじにょう and, as Hepburn without its apostrophe,
// こじんよう; "ti", "di", "tu", "du" are ち ぢ つ づ to an input method and
// てぃ でぃ とぅ どぅ in loanwords spelt the English way.
//
// A word still being typed may end in the first letters of a kana
// ("nihong", "setsuz", "ky", "sh"): those letters are kept as `pending`,
// and Continuations says which kana they can start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvanis {

struct RomajiReading {
  std::string kana;     // hiragana of what was typed in full
  std::string pending;  // trailing letters that start a kana; empty when none
};

class Romaji {
 public:
  // The readings of a folded word of Latin letters (a-z, long vowels with a
  // macron, "-" and "'"), at most eight, distinct. None when the word is
  // anything else or some of it is no romaji. Readings with `pending`
  // letters are given only when `pending_allowed` (the word being typed).
  std::vector<RomajiReading> Readings(std::string_view word, bool pending_allowed) const;

  // The hiragana of `word` read in full, its first reading; empty when it
  // has none.
  std::string Hiragana(std::string_view word) const;

  // The kana that letters `pending` can start (for "k": か き く け こ っ and
  // the rest; for "n": ん and な行), none a prefix of another, sorted.
  static std::vector<std::string> Continuations(std::string_view pending);

  // The table, key by key, for tests and tools: romaji and hiragana.
  struct Spelling {
    std::string_view romaji;
    std::string_view kana;
  };
  static const std::vector<Spelling>& Table();
};

}  // namespace kelvanis
