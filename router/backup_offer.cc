/*
 * Builds what the damaged-database error page offers. Only a status that marks a bad database gets
 * an offer. For it, salvage advice is added to the page's text, and each backup whose entry count
 * is known becomes a choice. Each choice shows the backup's date and count and leads to the local
 * service's backups page with the backup's name.
 */
#include "router/backup_offer.h"

#include <unistd.h>

#include <cerrno>

#include "backup/backup.h"
#include "backup/backup_name.h"
#include "codec/utf8_check.h"
#include "script/names.h"
#include "store/store.h"
#include "texts/backup_texts.h"
#include "texts/fill.h"

namespace kelvanis {

ErrorPageChoices OfferBackups(const std::string& app_dir, const Status& status,
                              ErrorPageText* text) {
  ErrorPageChoices offer;
  const std::string database = DatabasePath(app_dir);
  if (!status.bad_database()) return offer;
  // A database the process may not read and write for lack of permission gets no offer, and its
  // text is left unchanged.
  if (status.code() == Status::Code::kUnreadable && ::access(database.c_str(), R_OK | W_OK) != 0 &&
      errno == EACCES) {
    return offer;
  }
  text->advice += "\n" + Fill(kSalvageAdvice, {{"path", ValidUtf8(database)}});
  offer.heading = kBackupsOfferHeading;
  offer.text = kBackupsOfferText;
  // The page of backups asks, and its button restores (route 6).
  const std::string action = std::string(names::kLocalServiceScheme) + "://site/py/p/backups.py";
  for (const BackupInfo& info : ListBackups(app_dir)) {
    // A backup with a negative entry count is left out.
    if (info.entries < 0) continue;
    offer.choices.push_back({DateOfStamp(info.stamp) + "　" +
                                 Fill(kEntriesCount, {{"count", std::to_string(info.entries)}}),
                             action, "ask", info.name, kRestoreButton});
  }
  // With no backup listed, the text says there is none.
  if (offer.choices.empty()) offer.text += "\n" + std::string(kBackupsNone);
  return offer;
}

}  // namespace kelvanis
