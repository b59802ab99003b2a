// A summary of the characters of a text, to pass over texts that cannot
// hold a word without reading them.
//
// The signature of a text sets one of 4096 bits for each of its characters
// and for each run of two and of three neighbouring characters. A text can
// hold a word only when every bit of the word's signature is set in the
// text's; most texts without the word fail that test, also when they hold
// its characters apart (the readings of many words share their kana).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kelvanis {

class Signature {
 public:
  // The signature of UTF-8 `text`. Bytes below 0x20 separate texts: no run
  // spans them.
  explicit Signature(std::string_view text = {}) { Add(text); }

  // Takes in the characters of another text, as if it followed a separator.
  void Add(std::string_view text);

  // True when every bit of `part` is set here.
  bool Covers(const Signature& part) const;

 private:
  void Set(uint64_t key);

  std::array<uint64_t, 64> bits_{};
};

}  // namespace kelvanis
