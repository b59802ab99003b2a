// An entry as the tool prints it: JSON named by the table's columns for
// programs, a few readable lines for people.
#pragma once

#include <string>

#include "store/entries.h"
#include "store/store.h"

namespace kelvanis {

// An entry's texts in UTF-8 as the user sees them (references shown as
// their characters); id and edate as stored.
struct ShownEntry {
  std::string id, title, des, keywd, edate, rout;
};

ShownEntry ShownFromRow(const EntryRow& row);   // texts hex as stored
ShownEntry ShownFromEntry(const Entry& entry);  // texts Shift_JIS

// {"id":1,"title":…,"des":…,"keywd":…,"edate":…,"rout":…} without a
// newline; an id that is not a number is written as a string.
std::string EntryJson(const ShownEntry& entry);

// The id, a tab and the title on one line, "(untitled)" for an empty title;
// no newline.
std::string EntryHeadline(const ShownEntry& entry);

// Two to four lines for a listing: the id and the title; "> " and the
// route, when there is one; the date and the keywords; the description's
// first line cut to 72 characters, when there is one. Control characters show as spaces; a cut ends
// in "…".
std::string EntrySummary(const ShownEntry& entry);

// Every field, labelled, the description whole, for one entry.
std::string EntryDetail(const ShownEntry& entry);

}  // namespace kelvanis
