// The redirect page that forwards an outside browser to the service's site.
#pragma once

#include <string>

#include "store/status.h"

namespace kelvanis {

// Writes the ten-line redirect page (Shift_JIS as held, CR LF line ends) to
// `page_path`, with `site_url` escaped for HTML in its three places. A page
// that cannot be written fails as page_file.h says.
Status WriteJumpPage(const std::string& page_path, const std::string& site_url);

}  // namespace kelvanis
