// What the damaged-database page offers besides the steps by hand: the
// backups, newest first, each with its date, its number of entries and
// 「この時点に戻す」, which leads to the local service's page of backups
// (backups.py?ask=NAME) whose button makes the restore (route 6), and
// kelvanis-db salvage for when no backup will do. A file that cannot be
// read for its permissions gets no offer: its page explains the
// permissions, since the file itself may be whole.
#pragma once

#include <string>

#include "pages/error_page.h"
#include "store/status.h"

namespace kelvanis {

// The offer for the page of the database of `app_dir` that failed with
// `status`; adds the way of salvage to `text`'s advice.
ErrorPageChoices OfferBackups(const std::string& app_dir, const Status& status,
                              ErrorPageText* text);

}  // namespace kelvanis
