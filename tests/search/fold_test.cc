// Folding, loose kana and the decoding of stored references.
#include "search/fold.h"

#include <gtest/gtest.h>

namespace kelvanis {
namespace {

TEST(FoldTest, WidthCaseAndKanaMeet) {
  const struct {
    const char* text;
    const char* folded;
  } kCases[] = {
      {"ＡＢＣ abc ABC", "abc abc abc"},
      {"カフェ かふぇ ｶﾌｪ", "かふぇ かふぇ かふぇ"},
      {"ﾊﾟﾝ ガ", "ぱん が"},     // half-width voiced marks join their kana
      {"ラーメン", "らーめん"},  // the long-vowel mark stays
      {"ヴァ ヵヶ", "ゔぁ ゕゖ"},
      {"①㈱　Ⅳ", "1(株) iv"},  // compatibility forms; ideographic space
      {"Straße", "strasse"},
  };
  for (const auto& test : kCases) EXPECT_EQ(test.folded, Fold(test.text)) << test.text;
}

TEST(FoldTest, MappedFoldingAgreesWithFoldingAndPointsBack) {
  const std::string text = "ｶﾞｲﾄﾞ・ＡＢＣ";
  MappedText mapped = FoldMapped(text);
  EXPECT_EQ(Fold(text), mapped.text());
  size_t at = mapped.text().find("abc");
  auto [begin, end] = mapped.SourceRange(at, at + 3);
  EXPECT_EQ("ＡＢＣ", text.substr(begin, end - begin));
  at = mapped.text().find("がい");
  std::tie(begin, end) = mapped.SourceRange(at, at + std::string("がい").size());
  EXPECT_EQ("ｶﾞｲ", text.substr(begin, end - begin));
}

TEST(FoldTest, LooseDropsLongVowels) {
  EXPECT_EQ("ときょ", Loose("とうきょう"));
  EXPECT_EQ("ときょ", Loose("とーきょー"));
  EXPECT_EQ("きょと", Loose("きょうと"));
  EXPECT_EQ("らめん", Loose("らーめん"));
  EXPECT_EQ("おかさん", Loose("おかあさん"));
  EXPECT_EQ("あう", Loose("あう"));      // a different vowel stays
  EXPECT_EQ("ああ", Loose("ああああ"));  // each kana lengthens once
}

}  // namespace
}  // namespace kelvanis
