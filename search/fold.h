// The one form in which the search engine compares text.
//
// Folding applies Unicode NFKC with case folding (ICU's NFKC_Casefold: full
// and half width, compatibility forms and letter case meet, default
// ignorables go) and then turns katakana into hiragana, so "ＡＢＣ", "abc" and
// "ABC" fold alike, and so do "カフェ", "かふぇ" and "ｶﾌｪ". The long-vowel mark
// and small kana stay as they are. Common variant forms of kanji become
// their usual forms (髙 高, 﨑 崎, 德 徳, 𠮷 吉; the table in fold.cc says
// where it comes from). Queries and stored texts are folded the same way.
//
// The loose form of folded kana also drops what romaji usually leaves out:
// the long-vowel mark and a vowel that lengthens the one before it (おう,
// おお, うう, ああ, いい, ええ; once each), so that "tokyo" (ときょ) meets
// とうきょう; and it writes small vowels large (ぁ as あ), so that "uebu"
// (うえぶ) meets ウェブ.
#pragma once

#include <string>
#include <string_view>

#include "search/mapped_text.h"

namespace kelvanis {

// The folded form of UTF-8 `text`, mapped back to it. Ill-formed bytes fold
// to U+FFFD.
MappedText FoldMapped(std::string_view text);

// The folded form alone.
std::string Fold(std::string_view text);

// The loose form of folded text, mapped back to what `folded` maps to.
MappedText LooseMapped(const MappedText& folded);

// The loose form alone.
std::string Loose(std::string_view folded);

// UTF-8 `text` with variant kanji in their usual forms and nothing else
// changed, mapped back to it: what is read for the readings of kanji.
MappedText UsualKanji(std::string_view text);

// True for a kanji: CJK ideographs of every block, 々, 〆 and ヶ.
bool IsKanji(char32_t code_point);

}  // namespace kelvanis
