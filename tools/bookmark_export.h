// Entries written as a Netscape bookmark file, the HTML that Firefox,
// Chromium and buku import: each entry whose route is an http or https
// address becomes one bookmark, its title the link text, its keywords the
// tags, its description the note and its date ADD_DATE. ReadBookmarks
// (tools/bookmarks.h) reads the file back to the same texts.
#pragma once

#include <string>
#include <unordered_set>

#include "tools/entry_text.h"

namespace kelvanis {

// The lines before the first bookmark and after the last.
std::string BookmarkFileHead();
std::string BookmarkFileTail();

// Why BookmarkWriter left an entry out.
enum class BookmarkLeftOut { kNo, kNoAddress, kAddressWritten };

// Writes the bookmarks of one file, remembering the addresses written.
class BookmarkWriter {
 public:
  // The lines of `entry` as a bookmark; "" and `left_out` saying why when
  // its route is no http or https address (no spaces or control
  // characters), or an address an entry before it had.
  std::string Lines(const ShownEntry& entry, BookmarkLeftOut* left_out);

 private:
  std::unordered_set<std::string> written_;
};

// True for "http://" or "https://" (any case) followed by at least one
// character, with no space or control character in it.
bool IsWebAddress(const std::string& route);

}  // namespace kelvanis
