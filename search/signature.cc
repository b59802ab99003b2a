/*
 * Add reads UTF-8 text into code points, and for each character, pair and triple of neighbouring
 * characters it hands a key to Set, which hashes the key to one of the 4096 bits. A byte below
 * 0x20 clears the remembered neighbours, so no pair or triple spans it. Covers then tests that one
 * signature's bits all lie within another's.
 */
#include "search/signature.h"

#include <unicode/utf8.h>

namespace kelvanis {

void Signature::Add(std::string_view text) {
  const int32_t size = static_cast<int32_t>(text.size());
  int32_t i = 0;
  int64_t previous = -1;
  int64_t before = -1;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  while (i < size) {
    UChar32 c;
    // Kana and most kanji take three bytes: read those at once, anything
    // else as ICU reads it.
    const uint8_t lead = bytes[i];
    if (lead < 0x80) {
      c = lead;
      ++i;
    } else if (lead >= 0xE1 && lead <= 0xEC && i + 2 < size && (bytes[i + 1] & 0xC0) == 0x80 &&
               (bytes[i + 2] & 0xC0) == 0x80) {
      // The low four bits of the lead byte and six bits of each following byte are joined: E3 81
      // 82 gives 0x3000 | 0x40 | 0x02 = 0x3042.
      c = ((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
      i += 3;
    } else {
      U8_NEXT(text.data(), i, size, c);
    }
    if (c >= 0 && c < 0x20) {
      previous = before = -1;
      continue;
    }
    Set(static_cast<uint64_t>(c));
    // Shifting by 21 keeps the two code points apart in one key.
    if (previous >= 0) Set((static_cast<uint64_t>(previous) << 21 | static_cast<uint64_t>(c)) + 1);
    if (before >= 0) {
      Set(((static_cast<uint64_t>(before) << 42) | (static_cast<uint64_t>(previous) << 21) |
           static_cast<uint64_t>(c)) *
              3 +
          2);
    }
    before = previous;
    previous = c;
  }
}

void Signature::Set(uint64_t key) {
  // Multiplies the key and keeps only its top 12 bits, a bit number from 0 to 4095.
  const uint64_t bit = (key * 0x9E3779B97F4A7C15ull) >> 52;  // 12 bits
  // The bit number's high six bits pick the word and its low six bits the bit in it: 130 is word
  // 2, bit 2.
  bits_[bit >> 6] |= uint64_t{1} << (bit & 63);
}

bool Signature::Covers(const Signature& part) const {
  for (size_t i = 0; i < bits_.size(); ++i) {
    // Fails at the first word holding a bit of `part` that is not set here.
    if ((bits_[i] & part.bits_[i]) != part.bits_[i]) return false;
  }
  return true;
}

}  // namespace kelvanis
