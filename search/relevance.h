// How well an entry matches a query, as one number: the larger, the better.
//
// Each word of the query counts where it matches best, by, in this order of
// weight: the field (title, then keywords, then description, then route);
// whether it is a whole word there (starting and ending at a space,
// punctuation, the edge of the field or a change between kanji, kana and
// Latin letters), the start of one, or inside one; whether the characters
// are as typed, as folded, or only met through readings and romaji; and how
// early in the field it starts. The words' figures add up, and an entry
// that holds more of the words in one field scores higher.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "search/query.h"

namespace kelvanis {

// One field of an entry as the index holds it: its searchable forms (the
// folded text first, then its reading and loose forms, each after a NUL)
// and its text as shown. Fields come in the order title, description,
// keywords, route.
struct FieldTexts {
  std::string_view searchable;
  std::string_view shown;
};

// The figure of an entry whose `fields` hold every word of `words`.
// `word_fields[i]` has a bit (1 << field) for each field where word i
// occurs; the title and keywords must be exact, the description and route
// may be left out where the word occurs in the title or keywords. Each word
// is measured in the best field it occurs in.
int Relevance(const std::array<FieldTexts, 4>& fields, const std::vector<QueryWord>& words,
              std::span<const unsigned> word_fields);

// What the fields alone decide of that figure: the weight of each word's
// best field and the bonus for words in one field. The figure is at least
// this, and at most kMostPerWord more for each word.
int RelevanceFloor(std::span<const unsigned> word_fields);
inline constexpr int kMostPerWord = 899;

}  // namespace kelvanis
