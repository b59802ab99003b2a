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

// Whether a navigation may drive the start page (write it, say how many
// entries it lists, or move the window to it): one the program started,
// one a user's click or key started in any page, one that a page of the
// program's own (the start page, a page of the local service) reported to
// start in the top-level page, or the start page reloading itself. Never a
// page's script or a frame's own load without the user's gesture, whatever
// page or frame it is in: WebKit does not tell which frame started those.
// A move back or forward in the history to the start page itself (`url`)
// may too: no page can put a file:// address into the history, only the
// program's own loads do.
bool MayDriveStartPage(const NavigationSource& source, const std::string& url,
                       const std::string& home_page_url);

// True for a link to an http or https address (IsWebUrl, codec/form.h) that
// the user followed in the top-level page of the local service, such as an
// entry's route on the viewer: it opens in the desktop's browser, never in
// the window. Whatever names the address holds, it is no route of the
// router's table.
bool OpensOutside(const NavigationSource& source, const std::string& url);

}  // namespace kelvanis
