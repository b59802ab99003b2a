// Opening web addresses in the desktop's browser, outside the program: the
// service's site, and an entry's route that is a web address.
#pragma once

#include <string>

#include "app/form_host.h"
#include "codec/form.h"

namespace kelvanis {

// Writes the redirect page to `page_path` for `url` (Shift_JIS) and hands it
// to the first opener installed (xdg-open, x-www-browser, sensible-browser)
// through host.StartProgram. A page that cannot be written, an opener that
// cannot be started or ends with an error, and no opener at all are each
// reported in one dialog (host.ShowException), which names what could not
// be opened as `what` (kOfficialSiteName, kRouteAddressName); a page that
// cannot be written starts nothing. The caller checks IsWebUrl first.
void OpenInDesktopBrowser(FormHost& host, const std::string& page_path, const std::string& url,
                          const char* what);

// OpenInDesktopBrowser for the service's site, `site_url`.
void OpenSite(FormHost& host, const std::string& page_path, const std::string& site_url);

}  // namespace kelvanis
