// Synthetic collections for the search benchmarks.
#pragma once

#include <string>

namespace kelvanis {

// Creates the database file `path` (and its folder) holding `entries`
// entries of Japanese text, the same for the same count: titles of about 4
// words, descriptions of 25, keywords of 3 and routes of 6, dates spread
// over three years. One word in four is one of 40 common nouns (東京, 京都,
// ラーメン, カフェ, 公園, 新幹線, 桜, 散歩, 写真 ...); the others are
// two-kanji compounds and katakana words from a vocabulary of thousands.
void MakeSyntheticDatabase(const std::string& path, int entries);

}  // namespace kelvanis
