// A browser's bookmark file, the Netscape bookmark HTML that every browser
// exports, read into entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/entry_io.h"

namespace kelvanis {

// The deepest nesting of folder lists a bookmark file may have.
inline constexpr int kMaxBookmarkDepth = 32;

// Reads every link of `text`: the title from the link text, the route from
// HREF, the keywords from the names of the folders it is in (a browser's
// toolbar and unfiled roots aside) and from TAGS, the description from its
// note (DD), the date from ADD_DATE (seconds since 1970; now when absent).
// Entities are decoded. Every entry asks for a new id. A URL met twice is
// one entry carrying the folders and tags of both and the first one's
// title, note and date; a line in `notes` says what of the later one was
// kept and what dropped. javascript:, data: and place: links are left out,
// with a line in `notes` each ("FILE:LINE: ... link left out"). `counts`,
// when given, counts both. More than kMaxBookmarkDepth nested folder lists
// refuse the file: returns false with `error` naming the line.
bool ReadBookmarks(const std::string& file, std::string_view text,
                   std::vector<ImportedEntry>* entries, std::vector<std::string>* notes,
                   std::string* error, ReadCounts* counts = nullptr);

// `text` with the HTML character references decoded: &amp; &lt; &gt;
// &quot; &apos; &nbsp; and numeric ones; anything else stays as it is.
std::string DecodeEntities(std::string_view text);

}  // namespace kelvanis
