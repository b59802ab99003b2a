// Reading entries one by one without keeping them: the entries a search of
// the start page selects, and every entry for an export.
//
// Each entry is handed to the caller as an EntryRow that lives for the
// length of one call of the visitor. A visitor's exception ends the query
// and passes to the caller; the connection is closed either way. A status
// other than ok may come after some entries were visited (a file damaged
// in its middle): what was visited is then not the whole result.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "store/connection.h"

namespace kelvanis {

// One entry as the table holds it (store/schema.h): the six column texts,
// NULL as "". title, des, keywd and rout are hex text of Shift_JIS
// (HexDecode); id and edate are stored plain.
struct EntryRow {
  std::string_view id;
  std::string_view title;
  std::string_view des;
  std::string_view keywd;
  std::string_view edate;
  std::string_view rout;
};

using EntryVisitor = std::function<void(const EntryRow& row)>;

// The search key that selects every entry, as the start page shows it.
inline constexpr char kAllEntriesKey[] = "ALL";

// Calls `visit` with each entry whose keywords contain `key` (Shift_JIS; ""
// or kAllEntriesKey means every entry), ordered by edate, newest first, and
// says how the query ended (kNoDatabase without a database file). A key
// longer than a stored value searches by its first kMaxStoredValueBytes
// bytes, cut between characters. A match must start and end at character
// boundaries of the keywords (KeywordsContain).
Status VisitEntries(const std::string& app_dir, const std::string& key, const EntryVisitor& visit,
                    const StoreOptions& options = {});

// Calls `visit` with every entry, ordered by id, and says how the query
// ended.
Status VisitEntriesById(const std::string& app_dir, const EntryVisitor& visit,
                        const StoreOptions& options = {});

// The query that preselects the entries for `key`: every entry for "" and
// kAllEntriesKey, else those whose stored keywords are LIKE its one
// parameter, bound to the key's hex text between two "%" (which may also
// match across the bytes of two characters).
std::string EntryQuery(const std::string& key);

// True when `keywd` contains the bytes of `key` starting and ending at
// character boundaries of `keywd` (both Shift_JIS; a reference for a
// character the code page lacks counts as one character).
bool KeywordsContain(std::string_view keywd, std::string_view key);

}  // namespace kelvanis
