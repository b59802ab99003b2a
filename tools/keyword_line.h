// A keyword line changed word by word, as `edit --add-keyword` and
// `--remove-keyword` change it. The line is Shift_JIS as stored; its words
// are separated as the keyword field separates them, by half-width spaces
// and full-width (ideographic) spaces, read character by character so that
// no second byte of a double-byte character is taken for one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvanis {

// The words of a Shift_JIS keyword line, empty pieces left out.
std::vector<std::string> KeywordWords(std::string_view line);

// What ChangeKeywords did not need to do.
struct KeywordChangeNotes {
  std::vector<std::string> already_there;  // words to add that the line held
  std::vector<std::string> not_there;      // words to remove that it did not
};

// `line` without every word of `remove` and then with each word of `add`
// that it does not hold yet, appended after one half-width space. The other
// words keep their order and the separators before them. Every argument is
// Shift_JIS; a value of `add` or `remove` that holds separators counts as
// its words.
std::string ChangeKeywords(std::string_view line, const std::vector<std::string>& add,
                           const std::vector<std::string>& remove, KeywordChangeNotes* notes);

}  // namespace kelvanis
