// Conversion between UTF-8 and Shift_JIS (code page 932), with UTF-16 as the
// pivot.
//
// Towards Shift_JIS, UTF-8 is read strictly: a well-formed character of any
// length is one character, and each malformed part (a stray continuation
// byte, a cut-off, overlong or surrogate sequence) is one U+FFFD, so no byte
// of a neighbouring character is ever taken in. A character that code page
// 932 cannot hold, or would hold only as another single-byte character
// (U+00A5 and U+203E), is written as a decimal numeric character reference,
// `&#128512;` for U+1F600, the way a browser submits such a character from a
// Shift_JIS form; that text is plain ASCII. The Shift_JIS side uses tables
// built once from glibc's iconv "CP932" mapping; no process-wide locale is
// touched. All functions are safe to call from any thread once the tables
// exist (the first call builds them).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvanis {

// UTF-8 -> Shift_JIS, as text is stored and searched. The text ends at the
// first zero byte.
std::string Utf8ToSjis(std::string_view utf8);

// Shift_JIS -> UTF-8, byte for byte: references stay the ASCII text they
// are. The text ends at the first zero byte. A byte that does not start a
// valid code page 932 character (a lone lead byte at the end included)
// becomes U+FFFD; everything valid around it converts.
std::string SjisToUtf8(std::string_view sjis);

// Stored Shift_JIS text as the user sees it, in UTF-8: SjisToUtf8, then each
// reference that Utf8ToSjis writes (see IsWrittenAsReference) becomes its
// character again. Any other "&" stays as it is, so a typed "&#65;" is shown
// as "&#65;". For every Utf8ToSjis(x), Utf8ToSjis(SjisToDisplayUtf8(
// Utf8ToSjis(x))) gives the same bytes again.
std::string SjisToDisplayUtf8(std::string_view sjis);

// True for a character that Utf8ToSjis writes as a reference: one that code
// page 932 cannot hold (every one above U+FFFF, and U+FFFD), and U+00A5 and
// U+203E. False for surrogates, zero and anything past U+10FFFF.
bool IsWrittenAsReference(char32_t code_point);

// The Shift_JIS bytes Utf8ToSjis writes for the character `code_point`
// (not zero): 1, 2, or the length of its reference.
size_t StoredSize(char32_t code_point);

// The two steps of each direction.
std::u16string Utf8ToUtf16(std::string_view utf8);   // stops at the first NUL byte
std::string Utf16ToSjis(std::u16string_view utf16);  // stops at the first zero unit; a
                                                     // lone surrogate as U+FFFD
std::u16string SjisToUtf16(std::string_view sjis);   // stops at the first NUL byte
std::string Utf16ToUtf8(std::u16string_view utf16);  // stops at the first zero unit; each
                                                     // unit on its own, 1 to 3 bytes

// Strict UTF-8 over `size` bytes of `src`: returns the number of UTF-16
// units (a surrogate pair above U+FFFF, U+FFFD for each malformed part).
// With count_only the destination is not touched (and may be null);
// otherwise the units and a terminating zero unit are written to `dst`,
// which must hold result + 1 units. Never reads src[size] or beyond.
size_t DecodeUtf8(char16_t* dst, const char* src, size_t size, bool count_only);

// Each of `size` units of `src` as 1, 2 or 3 UTF-8 bytes: returns the number
// of bytes. With count_only nothing is written; otherwise the bytes and a
// terminating zero byte go to `dst`, which must hold result + 1 bytes.
size_t EncodeUtf8(char* dst, const char16_t* src, size_t size, bool count_only);

// True for a byte that starts a double-byte code page 932 character
// (0x81-0x9F, 0xE0-0xFC).
bool IsSjisLeadByte(unsigned char byte);

// True for a byte that may follow a lead byte in a double-byte character
// (0x40-0x7E, 0x80-0xFC).
bool IsSjisTrailByte(unsigned char byte);

// The bytes of the character of Shift_JIS text `sjis` that starts at `pos`
// (below its size): the length of a reference that SjisToDisplayUtf8 turns
// into a character, 2 for a lead byte followed by a trail byte, else 1.
size_t SjisCharSize(std::string_view sjis, size_t pos);

// The length of the longest prefix of `sjis` of at most `max_bytes` bytes
// that does not end in the middle of a character (SjisCharSize).
size_t SjisPrefixLength(std::string_view sjis, size_t max_bytes);

}  // namespace kelvanis
