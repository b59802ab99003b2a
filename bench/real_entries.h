// Collections of real Japanese text for the benchmarks, from the Japanese
// manual pages of Debian's manpages-ja (/usr/share/man/ja).
#pragma once

#include <cstddef>
#include <string>

namespace kelvanis {

// Creates the database file `path` (and its folder) holding `entries`
// entries made from the sentences of the manual pages, the same for the same
// count and the first n entries of every larger collection the same as the
// n of a smaller one. Entries have the shape of a person's notes: a title of
// a few words (a clause of the description, with the command's name where
// that clause is taken already), a description of one line to the 1,024
// stored bytes (about one in seven a line, most a few hundred characters,
// one in sixty cut at the limit), paragraphs kept apart by a line break,
// keywords of two to four words (the command, its section, words of the
// text), a route in about half of them, dates spread over three years. No
// two entries have the same title, description or keywords. Returns false,
// creating nothing, when the manual pages are not installed.
bool MakeRealDatabase(const std::string& path, int entries);

// The UTF-8 bytes of the four text fields (title, description, keywords,
// route) of every entry of the database `path`; 0 when it cannot be read.
size_t StoredTextBytes(const std::string& path);

}  // namespace kelvanis
