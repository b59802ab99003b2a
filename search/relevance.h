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
// `word_fields(i)` gives the fields where word i occurs, a bit (1 << field)
// each; the title and keywords must be exact, the description and route may
// be left out where the word occurs in the title or keywords. Each word is
// only measured in the best field it occurs in.
template <typename WordFields>
int Relevance(const std::array<FieldTexts, 4>& fields, const std::vector<QueryWord>& words,
              WordFields word_fields);

// The figure of `word` in `field` (by SearchField order), 0 when it does not
// occur there.
int WordInField(const FieldTexts& field, int field_index, const QueryWord& word);

// The bonus for `most` words in one field.
int WordsInOneField(int most);

template <typename WordFields>
int Relevance(const std::array<FieldTexts, 4>& fields, const std::vector<QueryWord>& words,
              WordFields word_fields) {
  // The fields by weight: title, keywords, description, route.
  constexpr int kBest[] = {0, 2, 1, 3};
  int total = 0;
  std::array<int, 4> words_in_field{};
  for (size_t word = 0; word < words.size(); ++word) {
    const unsigned bits = word_fields(word);
    bool measured = false;
    for (int field : kBest) {
      if ((bits & (1u << field)) == 0) continue;
      ++words_in_field[field];
      if (!measured) total += WordInField(fields[field], field, words[word]);
      measured = true;
    }
  }
  int most = 0;
  for (int count : words_in_field) most = count > most ? count : most;
  return total + WordsInOneField(most);
}

}  // namespace kelvanis
