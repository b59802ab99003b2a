/*
 * Replaces each braced name in a catalogue text with its value, in one left-to-right pass over the
 * text.
 */
#include "texts/fill.h"

namespace kelvanis {

std::string Fill(std::string_view text, std::initializer_list<TextValue> values) {
  std::string filled;
  size_t done = 0;
  for (size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    const size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    for (const auto& [key, value] : values) {
      if (key != name) continue;
      filled.append(text, done, open - done);
      filled.append(value);
      done = close + 1;
      // Searching resumes after the filled brace; with no match it resumes one past the '{', so
      // "{a{b}" still fills {b}.
      open = close;
      break;
    }
  }
  filled.append(text, done);
  return filled;
}

}  // namespace kelvanis
