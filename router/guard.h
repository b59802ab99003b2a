// Which navigations may run the service's scripts that change the
// collection (new_entry.py, edit_entryp.py, edit_delep.py).
//
// Only a navigation that the user started with a click or a key in the
// top-level page may, and only from one of these pages: the start page,
// a page of the service at home_url (same scheme, host and port; for a
// home_url without a host, a page under it), or a page of the local
// service that the program serves under its own scheme. A page cannot post
// to those names by itself, from a frame, or from anywhere else.
#pragma once

#include <string>

#include "browser/browser.h"
#include "script/names.h"

namespace kelvanis {

// The URL scheme under which the program serves the local service.
using names::kLocalServiceScheme;

// site_url: home_url; home_page_url: the start page's file URL; both UTF-8.
bool MayChangeCollection(const NavigationSource& source, const std::string& site_url,
                         const std::string& home_page_url);

// True for a navigation that the page's own report shows to come from, or
// to load in, a frame below the top-level page, when the page it was
// started from is none of the trusted pages above. Such a navigation may
// not drive the start page (rewrite it or move the window to it); any
// navigation of the top-level page may, and one whose frame is not known.
bool FromUntrustedFrame(const NavigationSource& source, const std::string& site_url,
                        const std::string& home_page_url);

// True for a link to an http or https address (IsWebUrl, codec/form.h) that
// the user followed in the top-level page of the local service, such as an
// entry's route on the viewer: it opens in the desktop's browser, never in
// the window. Whatever names the address holds, it is no route of the
// router's table.
bool OpensOutside(const NavigationSource& source, const std::string& url);

}  // namespace kelvanis
