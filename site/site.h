// The local stand-in of the online service: its new-entry page, its viewer
// and a not-found page, answered from the local database. A pure function
// of the request; the GTK side serves it under the kelvanis:// scheme.
#pragma once

#include <string>

namespace kelvanis {

class SearchIndex;

// The base URL the shipped kelvanis.ini sets as home_url.
inline constexpr char kSiteBaseUrl[] = "kelvanis://site/";

struct SiteResponse {
  int status = 200;
  std::string content_type;  // e.g. "text/html; charset=UTF-8"
  std::string body;
};

// The most results that the search page shows.
inline constexpr size_t kShownResults = 100;

// Answers `method` ("GET" or "POST") on `url` (the full URL, query
// included) with the request `body`, reading entries from app_dir's
// database. Searches ("py/p/find.py?q=...", answered as JSON, see
// search/hit_json.h) go to `search`, the program's index of that database;
// without one, a search builds an index for itself.
SiteResponse HandleSiteRequest(const std::string& app_dir, const std::string& method,
                               const std::string& url, const std::string& body,
                               SearchIndex* search = nullptr);

}  // namespace kelvanis
