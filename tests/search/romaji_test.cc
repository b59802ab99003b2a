// Romaji as input methods and Hepburn read it, and the kana a half-typed
// syllable can start.
#include "search/romaji.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace kelvanis {
namespace {

std::vector<std::string> Kana(const std::vector<RomajiReading>& readings) {
  std::vector<std::string> kana;
  for (const RomajiReading& r : readings)
    kana.push_back(r.kana + (r.pending.empty() ? "" : "+" + r.pending));
  return kana;
}

TEST(RomajiTest, EverySpellingOfTheTableReadsAsItsKana) {
  Romaji romaji;
  // After a vowel, so that "-" has a letter before it.
  for (const Romaji::Spelling& spelling : Romaji::Table()) {
    EXPECT_EQ("あ" + std::string(spelling.kana),
              romaji.Hiragana("a" + std::string(spelling.romaji)))
        << spelling.romaji;
  }
}

TEST(RomajiTest, ReadsWhatInputMethodsAndHepburnAccept) {
  Romaji romaji;
  const struct {
    const char* word;
    std::vector<std::string> readings;  // in order; "+x" marks pending letters
  } kCases[] = {
      // ん: "nn", "n'", before a consonant, at the end.
      {"henkannyou", {"へんかんよう", "へんかんにょう"}},
      {"henkanyou", {"へんかにょう", "へんかんよう"}},  // Hepburn without "'"
      {"den'atsu", {"でんあつ"}},
      {"dennatsu", {"でんあつ", "でんなつ"}},
      {"kanji", {"かんじ"}},
      {"hon", {"ほん"}},
      {"onna", {"おんあ", "おんな"}},  // as an input method reads "nn", and Hepburn
      {"konnichiha", {"こんいちは", "こんにちは"}},
      // Small kana and doubled consonants.
      {"kitte", {"きって"}},
      {"kixtute", {"きって"}},
      {"kiltsute", {"きって"}},
      {"xtu", {"っ"}},
      {"xya", {"ゃ"}},
      {"lya", {"ゃ"}},
      {"matcha", {"まっちゃ"}},
      // Foreign sounds.
      {"yu-thirithi", {"ゆーてぃりてぃ"}},
      {"o-dhiosutori-mingu", {"おーでぃおすとりーみんぐ"}},
      {"twu", {"とぅ"}},
      {"webu", {"うぇぶ"}},
      {"whisuki-", {"うぃすきー"}},
      {"wo", {"を"}},
      {"fairu", {"ふぁいる"}},
      {"hu", {"ふ"}},
      {"vaiorin", {"ゔぁいおりん"}},
      {"jetto", {"じぇっと"}},
      {"chekku", {"ちぇっく"}},
      {"she-ku", {"しぇーく"}},
      {"tsa", {"つぁ"}},
      // Kunrei and Nihon-shiki; loanwords spelt the English way read both.
      {"sinbun", {"しんぶん"}},
      {"shimbun", {"しんぶん"}},
      {"zisyo", {"じしょ"}},
      {"tyawan", {"ちゃわん"}},
      {"ti", {"ち", "てぃ"}},
      {"tu", {"つ", "とぅ"}},
      {"tōkyō", {"とーきょー"}},
      // Not romaji.
      {"ktv", {}},
      {"abc1", {}},
      {"q", {}},
  };
  for (const auto& test : kCases) {
    EXPECT_EQ(test.readings, Kana(romaji.Readings(test.word, false))) << test.word;
  }
}

TEST(RomajiTest, AWordBeingTypedEndsInTheStartOfAKana) {
  Romaji romaji;
  const struct {
    const char* word;
    std::vector<std::string> readings;
  } kCases[] = {
      {"nihong", {"にほん+g"}},    {"setsuz", {"せつ+z"}}, {"kaihat", {"かいは+t"}},
      {"teiky", {"てい+ky"}},      {"hash", {"は+sh"}},    {"nihon", {"にほ+n"}},
      {"kaihatt", {"かいはっ+t"}}, {"ka", {"か"}},
  };
  for (const auto& test : kCases) {
    EXPECT_EQ(test.readings, Kana(romaji.Readings(test.word, true))) << test.word;
  }
  // The same letters, no longer being typed, are no romaji; a final n is ん.
  EXPECT_TRUE(romaji.Readings("nihong", false).empty());
  EXPECT_EQ("にほん", romaji.Hiragana("nihon"));
}

TEST(RomajiTest, PendingLettersStartTheirKana) {
  const struct {
    const char* pending;
    std::vector<std::string> kana;
  } kCases[] = {
      {"k", {"か", "き", "く", "け", "こ", "っ"}},
      {"n", {"ぬ", "な", "に", "ね", "の", "ん"}},
      {"sh", {"し"}},
      {"ts", {"つ"}},
      {"ky", {"きぃ", "きぇ", "きゃ", "きゅ", "きょ"}},
      {"xt", {"っ"}},
  };
  for (const auto& test : kCases) {
    std::vector<std::string> kana = Romaji::Continuations(test.pending);
    std::vector<std::string> expected = test.kana;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, kana) << test.pending;
  }
}

}  // namespace
}  // namespace kelvanis
