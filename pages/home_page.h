// The start page: search form, new-entry link, the matching entries newest
// first, their data in hidden fields, the script's template and the viewer
// form, written as UTF-8 with CR LF line ends.
#pragma once

#include <string>

#include "store/connection.h"

namespace kelvanis {

// The path of the start page in the data folder `app_dir` (ending in "/"):
// app_dir + "page/home.html".
std::string HomePagePath(const std::string& app_dir);

// How writing the start page ended.
struct HomePage {
  Status entries;        // how reading the entries ended
  Status page;           // how writing the page file ended (page_file.h)
  long long listed = 0;  // the entries the written page lists
};

// Writes the start page to `page_path` for `com` and `key` (Shift_JIS),
// listing the entries that VisitEntries (store/entries.h) selects for it.
// `site_url` is the service's base URL (Shift_JIS). Without a database file
// (entries kNoDatabase) the page lists no entries; after any other failure
// to read them (kBusy, kDamaged, also when it came after some entries were
// read) no page is written and the old one stays, since an empty or
// shortened list would pass for the collection. A page that cannot be
// written (page not ok) leaves the old one too.
HomePage BuildHomePage(const std::string& app_dir, const std::string& site_url,
                       const std::string& page_path, const std::string& com, const std::string& key,
                       const StoreOptions& options = {});

// What the window says when the start page cannot be built because the
// database is in use by another program (UTF-8).
inline constexpr char kBusyText[] =
    "データベースがほかのプログラムに使われているため、一覧を表示できません。"
    "しばらくしてから、もう一度お試しください。";

// Writes, in place of the start page, a page that says kBusyText, with a
// link that repeats the start page's request for `com` and `key`
// (Shift_JIS). Fails as page_file.h says.
Status WriteBusyPage(const std::string& page_path, const std::string& com, const std::string& key);

}  // namespace kelvanis
