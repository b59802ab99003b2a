// The local stand-in of the online service: its new-entry page, its viewer,
// its search page, the page about the program (/about.html) and a not-found
// page, answered from the local database. A pure function
// of the request (a SchemeResponse, browser/browser.h); the GTK side serves
// it under the kelvanis:// scheme.
#pragma once

#include <string>

#include "browser/browser.h"
#include "store/connection.h"

namespace kelvanis {

class SearchIndex;

// The base URL of the local service, which the shipped kelvanis.ini sets
// as home_url (both from KELVANIS_SITE_URL in CMakeLists.txt).
inline constexpr char kSiteBaseUrl[] = KELVANIS_SITE_URL;

// The most results that the search page shows.
inline constexpr size_t kShownResults = 100;

// Answers `method` ("GET" or "POST") on `url` (the full URL, query
// included) with the request `body`, reading entries from app_dir's
// database. Searches ("py/p/find.py?q=...", answered as JSON, see
// search/hit_json.h) go to `search`, the program's index of that database;
// without one, a search builds an index for itself. Entries are read with
// `options` (store/connection.h: how long to wait for a lock).
//
// `trust` is what the browser vouches for. The viewer (py/p/view.py) tells
// what became of a save (stored, stored otherwise, not stored) and offers a
// failed one again only for the program's own hand-off. A post with "bkey"
// (the start page's list) shows the stored entry of its id. Any other post
// shows its values as plain text, marked as not sent by this program, with
// no form. The viewer answers only the load of the window's top-level page;
// anything else (a frame, a script) gets one and the same page whatever the
// id, so that no other page learns which entries exist.
//
// Every answer forbids caching (the database changes under it) and being
// shown in a frame of a page of another origin.
SchemeResponse HandleSiteRequest(const std::string& app_dir, const std::string& method,
                                 const std::string& url, const std::string& body,
                                 SearchIndex* search = nullptr, const StoreOptions& options = {},
                                 const RequestTrust& trust = {});

}  // namespace kelvanis
