/*
 * Fills a database at a given path with synthetic entries of Japanese text for the benchmarks.
 * MakeSyntheticDatabase creates the parent folders, then gives FillEntryTable a callback that
 * builds each entry from the random generator it is handed. Title, description, keywords and route
 * come from JapaneseText, converted to Shift JIS and hex-encoded; the date is a random offset
 * within 100,000,000 seconds of a fixed start.
 */
#include "bench/synthetic_entries.h"

#include <filesystem>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "codec/hex.h"
#include "codec/sjis.h"
#include "store/store.h"

namespace kelvanis {
namespace {

// Japanese text of about `words` words with particles, now and then a
// space. One word in four is a common noun (a query finds each in about a
// tenth of the entries); the others are two-kanji compounds and katakana
// words from a vocabulary of thousands.
std::string JapaneseText(std::mt19937& random, int words) {
  static const char* const kNouns[] = {
      "東京",   "大阪", "京都", "北海道", "沖縄", "富士山", "新幹線", "駅",   "ラーメン", "カフェ",
      "寿司",   "公園", "神社", "お寺",   "桜",   "紅葉",   "写真",   "旅行", "散歩",     "美術館",
      "図書館", "温泉", "海",   "山",     "川",   "橋",     "城",     "祭り", "コーヒー", "パン",
      "ケーキ", "本",   "映画", "音楽",   "雨",   "雪",     "夜景",   "朝",   "友達",     "家族"};
  static const char* const kJoins[] = {"の", "で", "と", "を", "に", "へ", "から", "も"};
  // Splitting into single UTF-16 units gives one character per element, as all these kana and
  // kanji lie in the Basic Multilingual Plane.
  static const std::vector<std::string> kKanji = [] {
    std::vector<std::string> kanji;
    const std::u16string units = Utf8ToUtf16(
        "日本語大小山川海空雨雪風花鳥月星道路駅橋寺神社城園旅行記録写真春夏秋冬朝昼夜白黒赤青"
        "金銀新古高低長短東西南北上下左右前後内外");
    for (char16_t unit : units) kanji.push_back(Utf16ToUtf8(std::u16string(1, unit)));
    return kanji;
  }();
  static const std::vector<std::string> kKana = [] {
    std::vector<std::string> kana;
    const std::u16string units = Utf8ToUtf16(
        "アイウエオカキクケコサシスセソタチツテトナニヌネノ"
        "ハヒフヘホマミムメモラリルレロガギグゲゴパピプペポ");
    for (char16_t unit : units) kana.push_back(Utf16ToUtf8(std::u16string(1, unit)));
    return kana;
  }();
  std::string text;
  for (int i = 0; i < words; ++i) {
    // Case 0 picks a noun, case 1 three katakana, and cases 2 and 3 a two-kanji compound, so about
    // half the words are compounds.
    switch (random() % 4) {
      case 0:
        text += kNouns[random() % std::size(kNouns)];
        break;
      case 1:
        for (int k = 0; k < 3; ++k) text += kKana[random() % kKana.size()];
        break;
      default:
        text += kKanji[random() % kKanji.size()] + kKanji[random() % kKanji.size()];
    }
    // A space ends each fifth word: 25 words get spaces after i = 4, 9, 14, 19 and 24, while 4
    // words get none.
    text += i % 5 == 4 ? " " : kJoins[random() % std::size(kJoins)];
  }
  return text;
}

}  // namespace

void MakeSyntheticDatabase(const std::string& path, int entries) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The braced list evaluates its parts left to right, so reordering the fields changes the text
  // made from the same random sequence.
  FillEntryTable(path, entries, [](std::mt19937& random) {
    return EntryTexts{HexEncode(Utf8ToSjis(JapaneseText(random, 4))),
                      HexEncode(Utf8ToSjis(JapaneseText(random, 25))),
                      HexEncode(Utf8ToSjis(JapaneseText(random, 3))),
                      DateText(1700000000 + static_cast<std::time_t>(random() % 100000000)),
                      HexEncode(Utf8ToSjis(JapaneseText(random, 6)))};
  });
}

}  // namespace kelvanis
