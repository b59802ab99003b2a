// Opening the service's site in the desktop's browser, outside the program.
#pragma once

#include <string>

#include "app/form_host.h"

namespace kelvanis {

// True for a URL that an outside browser can open: http:// or https://
// (in any case) followed by a host.
bool IsWebUrl(const std::string& url);

// Writes the redirect page to `page_path` for `site_url` (Shift_JIS) and
// hands it to the first opener installed (xdg-open, x-www-browser,
// sensible-browser) through host.StartProgram. A page that cannot be
// written, an opener that cannot be started or ends with an error, and no
// opener at all are each reported in one dialog (host.ShowException); a
// page that cannot be written starts nothing.
void OpenSite(FormHost& host, const std::string& page_path, const std::string& site_url);

}  // namespace kelvanis
