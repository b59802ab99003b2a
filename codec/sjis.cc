// The Shift_JIS side of the conversions, by the code page 932 tables, the
// references for characters it cannot hold, and the two whole conversions.
// The whole conversions run both steps in one pass, character by character,
// with the same result as the two steps one after the other.
#include "codec/sjis.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "codec/cp932.h"
#include "codec/utf8_unit.h"

namespace kelvanis {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The longest reference: "&#1114111;".
constexpr size_t kMaxReference = 10;

// Writes the reference of `code_point` at `out`; returns its length.
size_t PutReference(char32_t code_point, char* out) {
  char digits[8];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + code_point % 10);
    code_point /= 10;
  } while (code_point != 0);
  out[0] = '&';
  out[1] = '#';
  for (size_t k = 0; k < count; ++k) out[2 + k] = digits[count - 1 - k];
  out[2 + count] = ';';
  return count + 3;
}

// Appends the Shift_JIS form of the character `code_point` (not 0) at `out`:
// one or two bytes, or its reference when the code page cannot hold it.
// Returns the number of bytes written, at most kMaxReference.
size_t PutSjis(const Cp932Tables& t, char32_t code_point, char* out) {
  const uint16_t code = code_point < 0x10000 ? t.to_sjis[code_point] : Cp932Tables::kNone;
  if (code == Cp932Tables::kNone) return PutReference(code_point, out);
  if (code < 0x100) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  out[0] = static_cast<char>(code >> 8);
  out[1] = static_cast<char>(code & 0xFF);
  return 2;
}

bool IsWrittenAsReference(const Cp932Tables& t, char32_t code_point) {
  if (code_point >= 0x10000) return code_point <= 0x10FFFF;
  if (code_point == 0 || (code_point >= 0xD800 && code_point <= 0xDFFF)) return false;
  return t.to_sjis[code_point] == Cp932Tables::kNone;
}

// The length of the reference that starts at text[pos] when it is one that
// Utf8ToSjis writes ("&#", the decimal code point without leading zeros,
// ";"), setting `code_point`; 0 otherwise.
size_t ReadReference(const Cp932Tables& t, std::string_view text, size_t pos,
                     char32_t* code_point) {
  if (text.size() - pos < 4 || text[pos] != '&' || text[pos + 1] != '#' || text[pos + 2] == '0') {
    return 0;
  }
  char32_t value = 0;
  size_t i = pos + 2;
  for (; i < text.size() && i < pos + 9 && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<char32_t>(text[i] - '0');
  }
  if (i == pos + 2 || i == text.size() || text[i] != ';' || !IsWrittenAsReference(t, value)) {
    return 0;
  }
  *code_point = value;
  return i + 1 - pos;
}

// Appends the UTF-8 form of `code_point` to `out`.
void AppendUtf8(char32_t code_point, std::string* out) {
  if (code_point < 0x10000) {
    char bytes[3];
    out->append(bytes, EncodeUtf8Unit(static_cast<char16_t>(code_point), bytes));
    return;
  }
  out->push_back(static_cast<char>(0xF0 | code_point >> 18));
  out->push_back(static_cast<char>(0x80 | (code_point >> 12 & 0x3F)));
  out->push_back(static_cast<char>(0x80 | (code_point >> 6 & 0x3F)));
  out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
}

// The unit of the Shift_JIS character at in[0], of which `left` (at least 1)
// bytes remain; sets `size` to the bytes it takes. A byte that starts no
// valid character gives U+FFFD and takes one byte.
char16_t TakeSjis(const Cp932Tables& t, const unsigned char* in, size_t left, size_t& size) {
  const unsigned lead = in[0];
  const char16_t single = t.from_single[lead];
  if (single != Cp932Tables::kNone) {
    size = 1;
    return single;
  }
  if (left > 1) {
    const char16_t unit = t.from_double[lead << 8 | in[1]];
    if (unit != Cp932Tables::kNone) {
      size = 2;
      return unit;
    }
  }
  size = 1;
  return kReplacement;
}

// Copies the ASCII bytes at the start of `in` (`size` bytes, the first of
// them ASCII) to `dst`, up to eight at a time; returns how many it copied.
// Writes eight bytes at `dst` whenever eight bytes remain in `in`.
inline size_t CopyAscii(const unsigned char* in, size_t size, char* dst) {
  if (size < 8) {
    dst[0] = static_cast<char>(in[0]);
    return 1;
  }
  uint64_t word;
  std::memcpy(&word, in, 8);
  std::memcpy(dst, &word, 8);
  const uint64_t high = word & 0x8080808080808080u;
  return high == 0 ? 8 : static_cast<size_t>(std::countr_zero(high)) / 8;
}

// Converts the UTF-8 character at `in`, of which `left` (at least 1) bytes
// remain, whatever it is, to `out`; sets `taken` to the bytes it takes and
// returns the bytes written, at most kMaxReference. Kept out of line, so that
// the loop around it stays small.
[[gnu::noinline]] size_t PutUtf8Char(const Cp932Tables& t, const unsigned char* in, size_t left,
                                     char* out, size_t* taken) {
  const Utf8Char c = ReadUtf8Char(in, left);
  *taken = c.size;
  return PutSjis(t, c.code_point, out);
}

}  // namespace

bool IsSjisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool IsWrittenAsReference(char32_t code_point) { return IsWrittenAsReference(Cp932(), code_point); }

size_t StoredSize(char32_t code_point) {
  char bytes[kMaxReference];
  return PutSjis(Cp932(), code_point, bytes);
}

bool IsSjisTrailByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

size_t SjisCharSize(std::string_view sjis, size_t pos) {
  const unsigned char lead = static_cast<unsigned char>(sjis[pos]);
  if (lead == '&') {
    char32_t code_point;
    const size_t size = ReadReference(Cp932(), sjis, pos, &code_point);
    return size > 0 ? size : 1;
  }
  if (IsSjisLeadByte(lead) && pos + 1 < sjis.size() &&
      IsSjisTrailByte(static_cast<unsigned char>(sjis[pos + 1]))) {
    return 2;
  }
  return 1;
}

size_t SjisPrefixLength(std::string_view sjis, size_t max_bytes) {
  const size_t limit = std::min(sjis.size(), max_bytes);
  size_t i = 0;
  while (i < limit) {
    const size_t size = SjisCharSize(sjis, i);
    if (i + size > limit) break;
    i += size;
  }
  return i;
}

std::string Utf16ToSjis(std::u16string_view utf16) {
  const Cp932Tables& t = Cp932();
  utf16 = utf16.substr(0, utf16.find(u'\0'));
  std::string out;
  out.reserve(2 * utf16.size());
  char bytes[kMaxReference];
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t code_point = utf16[i];
    if (code_point >= 0xD800 && code_point <= 0xDBFF && i + 1 < utf16.size() &&
        utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      code_point = 0x10000 + ((code_point - 0xD800) << 10 | (utf16[++i] - 0xDC00));
    } else if (code_point >= 0xD800 && code_point <= 0xDFFF) {
      code_point = kReplacement;
    }
    out.append(bytes, PutSjis(t, code_point, bytes));
  }
  return out;
}

std::u16string SjisToUtf16(std::string_view sjis) {
  const Cp932Tables& t = Cp932();
  sjis = sjis.substr(0, sjis.find('\0'));
  const unsigned char* in = reinterpret_cast<const unsigned char*>(sjis.data());
  std::u16string out(sjis.size(), u'\0');
  size_t n = 0;
  size_t i = 0;
  while (i < sjis.size()) {
    size_t size;
    out[n++] = TakeSjis(t, in + i, sjis.size() - i, size);
    i += size;
  }
  out.resize(n);
  return out;
}

std::string Utf8ToSjis(std::string_view utf8) {
  const Cp932Tables& t = Cp932();
  utf8 = utf8.substr(0, utf8.find('\0'));
  const unsigned char* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t size = utf8.size();
  // Every character gives at most as many Shift_JIS bytes as it has UTF-8
  // bytes, except one written as a reference; the buffer grows for those, so
  // that it always has room for the rest of the input.
  std::string out(size + kMaxReference, '\0');
  char* dst = out.data();
  size_t n = 0;
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = in[i];
    if (lead < 0x80 && t.ascii_unchanged) {
      const size_t k = CopyAscii(in + i, size - i, dst + n);
      i += k;
      n += k;
      continue;
    }
    // The common case of Japanese text: a three-byte sequence that cannot be
    // overlong (lead E1 to EF), mapped to two bytes. A surrogate (lead ED) is
    // mapped to nothing, so it takes the general way below.
    if (static_cast<unsigned>(lead - 0xE1) < 0x0F && size - i >= 3 &&
        ((in[i + 1] ^ 0x80) | (in[i + 2] ^ 0x80)) < 0x40) {
      const char16_t unit =
          static_cast<char16_t>((lead & 0x0F) << 12 | (in[i + 1] & 0x3F) << 6 | (in[i + 2] & 0x3F));
      const uint16_t code = t.to_sjis[unit];
      if (code >= 0x100) {
        dst[n] = static_cast<char>(code >> 8);
        dst[n + 1] = static_cast<char>(code & 0xFF);
        n += 2;
        i += 3;
        continue;
      }
    }
    if (out.size() - n < kMaxReference + (size - i)) {
      out.resize(2 * out.size() + kMaxReference);
      dst = out.data();
    }
    size_t taken;
    n += PutUtf8Char(t, in + i, size - i, dst + n, &taken);
    i += taken;
  }
  out.resize(n);
  return out;
}

std::string SjisToUtf8(std::string_view sjis) {
  const Cp932Tables& t = Cp932();
  sjis = sjis.substr(0, sjis.find('\0'));
  const unsigned char* in = reinterpret_cast<const unsigned char*>(sjis.data());
  const size_t size = sjis.size();
  // One byte gives at most three UTF-8 bytes (U+FFFD or a half-width kana).
  std::string out(3 * size, '\0');
  char* dst = out.data();
  size_t n = 0;
  size_t i = 0;
  while (i < size) {
    if (in[i] < 0x80 && t.ascii_unchanged) {
      const size_t k = CopyAscii(in + i, size - i, dst + n);
      i += k;
      n += k;
      continue;
    }
    if (size - i >= 2) {  // the common case of a double-byte character
      const char16_t unit = t.from_double[in[i] << 8 | in[i + 1]];
      if (unit >= 0x800) {
        dst[n] = static_cast<char>(0xE0 | unit >> 12);
        dst[n + 1] = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
        dst[n + 2] = static_cast<char>(0x80 | (unit & 0x3F));
        n += 3;
        i += 2;
        continue;
      }
    }
    size_t taken;
    const char16_t unit = TakeSjis(t, in + i, size - i, taken);
    i += taken;
    n += EncodeUtf8Unit(unit, dst + n);
  }
  out.resize(n);
  return out;
}

std::string SjisToDisplayUtf8(std::string_view sjis) {
  std::string utf8 = SjisToUtf8(sjis);
  size_t at = utf8.find("&#");
  if (at == std::string::npos) return utf8;
  const Cp932Tables& t = Cp932();
  std::string out;
  out.reserve(utf8.size());
  size_t copied = 0;
  for (; at != std::string::npos; at = utf8.find("&#", at)) {
    char32_t code_point;
    const size_t size = ReadReference(t, utf8, at, &code_point);
    if (size == 0) {
      ++at;
      continue;
    }
    out.append(utf8, copied, at - copied);
    AppendUtf8(code_point, &out);
    at += size;
    copied = at;
  }
  out.append(utf8, copied);
  return out;
}

}  // namespace kelvanis
