#include "tools/keyword_line.h"

#include <algorithm>

namespace kelvanis {

namespace {

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The bytes of the separator at `line[i]`: 1 for a half-width space, 2 for
// the full-width space 0x81 0x40, 0 for none.
size_t SeparatorAt(std::string_view line, size_t i) {
  if (line[i] == ' ') return 1;
  if (line.substr(i, 2) == "\x81\x40") return 2;
  return 0;
}

// The bytes of the character at `line[i]`.
size_t CharacterAt(std::string_view line, size_t i) {
  return IsLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
}

struct Piece {
  std::string separator;  // before the word
  std::string word;
};

// The line as words with the separators before them; `rest` gets the
// separators after the last word.
std::vector<Piece> Pieces(std::string_view line, std::string* rest) {
  std::vector<Piece> pieces;
  Piece piece;
  size_t i = 0;
  while (i < line.size()) {
    if (const size_t separator = SeparatorAt(line, i); separator > 0) {
      if (!piece.word.empty()) {
        pieces.push_back(std::move(piece));
        piece = {};
      }
      piece.separator.append(line.substr(i, separator));
      i += separator;
      continue;
    }
    const size_t character = CharacterAt(line, i);
    piece.word.append(line.substr(i, character));
    i += character;
  }
  if (!piece.word.empty()) {
    pieces.push_back(std::move(piece));
  } else if (rest != nullptr) {
    *rest = piece.separator;
  }
  return pieces;
}

}  // namespace

std::vector<std::string> KeywordWords(std::string_view line) {
  std::vector<std::string> words;
  for (Piece& piece : Pieces(line, nullptr)) words.push_back(std::move(piece.word));
  return words;
}

std::string ChangeKeywords(std::string_view line, const std::vector<std::string>& add,
                           const std::vector<std::string>& remove, KeywordChangeNotes* notes) {
  std::string rest;
  std::vector<Piece> pieces = Pieces(line, &rest);
  const std::string lead = pieces.empty() ? "" : pieces.front().separator;
  auto holds = [&](const std::string& word) {
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](const Piece& piece) { return piece.word == word; });
  };
  bool changed = false;
  for (const std::string& value : remove) {
    for (const std::string& word : KeywordWords(value)) {
      if (!holds(word)) {
        notes->not_there.push_back(word);
        continue;
      }
      std::erase_if(pieces, [&](const Piece& piece) { return piece.word == word; });
      changed = true;
    }
  }
  // The line starts as it did, whichever word comes first now.
  if (!pieces.empty()) pieces.front().separator = lead;
  for (const std::string& value : add) {
    for (const std::string& word : KeywordWords(value)) {
      if (holds(word)) {
        notes->already_there.push_back(word);
        continue;
      }
      pieces.push_back({pieces.empty() ? "" : " ", word});
      changed = true;
    }
  }
  if (!changed) return std::string(line);
  std::string out;
  for (const Piece& piece : pieces) out += piece.separator + piece.word;
  return out;
}

}  // namespace kelvanis
