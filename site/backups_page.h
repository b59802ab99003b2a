// The local service's page of backups (py/p/backups.py): the backups of
// the data folder, newest first, with date, number of entries and what
// they were made for, and 「この時点に戻す」 for each. On a healthy
// collection the button first asks (backups.py?ask=NAME, with the counts
// now and then); on a damaged one, and on the question's page, it posts
// the backup's file name as "backup" to restore_backup.py beside the page,
// which the window's navigation handler carries out under its guard.
#pragma once

#include <string>

#include "browser/browser.h"

namespace kelvanis {

// The page for `query` (after "?"), from app_dir's backups/.
SchemeResponse BackupsPage(const std::string& app_dir, const std::string& query);

}  // namespace kelvanis
