#include "search/find_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kelvanis {
namespace {

constexpr size_t npos = std::string_view::npos;

TEST(FindBytesTest, FindsWhatFindFinds) {
  struct Case {
    std::string_view text, needle;
    size_t from;
  };
  const Case cases[] = {
      {"", "", 0},
      {"", "a", 0},
      {"abc", "", 3},
      {"abc", "", 4},
      {"abc", "c", 0},
      {"abc", "abcd", 0},
      {"abc", "bc", 2},
      {"aaaa", "aa", 3},
      {"東京と京都", "京都", 0},
      {"東京と京都", "京", 4},
      {"きょうと", "きょ", 1},
      // A match in the last byte of a sixteen-byte block and across blocks.
      {"0123456789abcdefxy", "fx", 0},
      {"0123456789abcdefxy", "xy", 0},
      {"0123456789abcdef0123456789abcdeZZ", "eZZ", 17},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindBytes(c.text, c.needle, c.from),
              c.from > c.text.size() ? npos : c.text.find(c.needle, c.from))
        << c.text << " / " << c.needle << " from " << c.from;
  }
}

// Texts of few distinct bytes, so that first and last bytes fit often and
// matches fall at every position of a block, the tail and the edges.
TEST(FindBytesTest, AgreesWithFindOnRandomTexts) {
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 70, ' ');
    for (char& c : text) c = "ab\xE3\x81"[random() % 4];
    std::string needle(1 + random() % 6, ' ');
    for (char& c : needle) c = "ab\xE3\x81"[random() % 4];
    const size_t from = random() % (text.size() + 2);
    ASSERT_EQ(FindBytes(text, needle, from), from > text.size() ? npos : text.find(needle, from))
        << round;
  }
}

}  // namespace
}  // namespace kelvanis
