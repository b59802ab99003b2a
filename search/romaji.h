// Romaji read as hiragana, through ICU's Latin-Hiragana transliterator.
//
// The transliterator follows Hepburn-style spelling: "toukyou" gives
// とうきょう, "tōkyō" とおきょお, "kyouto" きょうと, "shinjuku" しんじゅく,
// "cafe" かふぇ; an "n" before a vowel needs an apostrophe ("hon'ya").
// Kunrei spellings such as "si" and "hu" do not come out as し and ふ. One transliterator is made
// per Romaji and freed with it; a Romaji is for one thread at a time.
#pragma once

#include <unicode/uversion.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

U_NAMESPACE_BEGIN
class Transliterator;
U_NAMESPACE_END

namespace kelvanis {

class Romaji {
 public:
  // Throws std::runtime_error when ICU lacks the transliterator.
  Romaji();
  ~Romaji();
  Romaji(const Romaji&) = delete;
  Romaji& operator=(const Romaji&) = delete;

  // The hiragana of a folded word of Latin letters (a-z and long vowels
  // with a macron, with "-" and "'"); none when the word is anything else
  // or some of it stays Latin.
  std::optional<std::string> Hiragana(std::string_view word);

 private:
  std::unique_ptr<icu::Transliterator> transliterator_;
};

}  // namespace kelvanis
