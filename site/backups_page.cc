/*
 * BackupsPage lists the backups from ListBackups. With an "ask" query it answers the question page
 * for the backup of that exact name, or a 404 page. Otherwise it answers a table with one row per
 * backup. Whether the collection's database opens decides which form each row carries: AskForm
 * sends the row back to this page as "ask", and RestoreForm posts the name to the restore route at
 * once.
 */
#include "site/backups_page.h"

#include "backup/backup.h"
#include "backup/backup_name.h"
#include "codec/form_fields.h"
#include "codec/utf8_check.h"
#include "pages/html.h"
#include "site/site_pages.h"
#include "store/store.h"
#include "texts/backup_texts.h"
#include "texts/fill.h"

namespace kelvanis {

namespace {

// Every text on the page, from the backups on disk as well as the fixed texts, passes through
// ValidUtf8 and then HtmlEscape before it goes into markup.
std::string Text(std::string_view value) { return HtmlEscape(ValidUtf8(value)); }

// A backup that is not the program's own is "other" whatever its reason; an own backup with an
// unknown reason counts as a command.
const char* ReasonWords(const BackupInfo& info) {
  if (!info.own) return kReasonOther;
  if (info.reason == "daily") return kReasonDaily;
  if (info.reason == "import") return kReasonImport;
  if (info.reason == "delete") return kReasonDelete;
  if (info.reason == "restore") return kReasonRestore;
  return kReasonCommand;
}

// A negative count marks a backup whose entries could not be counted.
std::string Count(long long entries) {
  return entries < 0 ? std::string(kUnreadableBackup)
                     : Fill(kEntriesCount, {{"count", std::to_string(entries)}});
}

SchemeResponse Html(int status, std::string html) {
  return SchemeResponse{status, "text/html; charset=UTF-8", std::move(html)};
}

// The form that restores `name`.
std::string RestoreForm(const std::string& name) {
  return "<form method=\"post\" action=\"" + std::string(kRestoreRoute) +
         "\"><input type=\"hidden\" name=\"" + kRestoreField + "\" value=\"" + Text(name) +
         "\"><button type=\"submit\" class=\"restore\">" + Text(kRestoreButton) +
         "</button></form>";
}

// The form that asks first about `name`.
std::string AskForm(const std::string& name) {
  // A GET back to backups.py with ask=NAME, which BackupsPage answers with Question.
  return "<form method=\"get\" action=\"backups.py\"><input type=\"hidden\" name=\"ask\" "
         "value=\"" +
         Text(name) + "\"><button type=\"submit\" class=\"restore\">" + Text(kRestoreButton) +
         "</button></form>";
}

std::string Question(const std::string& app_dir, const BackupInfo& info) {
  // `current` stays 0 when the count fails. The damaged wording is then chosen, and it needs both
  // the connection and the count to succeed.
  long long current = 0;
  const bool readable =
      Connection(DatabasePath(app_dir)).ok() && CountEntries(DatabasePath(app_dir), &current).ok();
  const std::string date = DateOfStamp(info.stamp);
  return SitePageHead() + "<div class=\"backups\">\n<h2>" + Text(kRestoreAskHeading) +
         "</h2>\n<p>" +
         Text(Fill(readable ? kRestoreAskText : kRestoreAskDamagedText,
                   {{"current", std::to_string(current)},
                    {"date", date},
                    {"count", std::to_string(info.entries)}})) +
         "</p>\n" + RestoreForm(info.name) + "\n<p><a href=\"backups.py\">" + Text(kRestoreCancel) +
         "</a></p>\n</div>\n" + SitePageTail();
}

}  // namespace

SchemeResponse BackupsPage(const std::string& app_dir, const std::string& query) {
  const std::vector<BackupInfo> backups = ListBackups(app_dir);
  // Only a name that ListBackups returned gets a question page, because the match below is exact
  // against that list.
  const std::string ask = FieldValue(ParseFormFields(query), "ask");
  if (!ask.empty()) {
    for (const BackupInfo& info : backups) {
      if (info.name == ask) return Html(200, Question(app_dir, info));
    }
    return Html(404, MessagePage(kBackupsHeading, kNoSuchBackup));
  }
  // A collection that cannot be read is not asked about.
  const bool healthy = Connection(DatabasePath(app_dir)).ok();
  std::string page = SitePageHead() + "<div class=\"backups\">\n<h2>" + Text(kBackupsHeading) +
                     "</h2>\n<p>" + Text(kBackupsIntro) + "</p>\n";
  if (backups.empty()) {
    page += "<p>" + Text(kBackupsNone) + "</p>\n";
  } else {
    page += "<table class=\"fields backups\">\n<tr><th>" + Text(kBackupDateColumn) + "</th><th>" +
            Text(kBackupEntriesColumn) + "</th><th>" + Text(kBackupReasonColumn) +
            "</th><th></th></tr>\n";
    for (const BackupInfo& info : backups) {
      // A backup that cannot be counted gets no button. Otherwise a healthy collection asks first,
      // and a damaged one gets the restore form directly.
      page += "<tr><td>" + Text(DateOfStamp(info.stamp)) + "</td><td>" + Text(Count(info.entries)) +
              "</td><td>" + Text(ReasonWords(info)) + "</td><td>" +
              (info.entries < 0 ? std::string()
               : healthy        ? AskForm(info.name)
                                : RestoreForm(info.name)) +
              "</td></tr>\n";
    }
    page += "</table>\n";
  }
  page += "<p>" + Text(Fill(kBackupsWhere, {{"folder", BackupFolder(app_dir)}})) + "</p>\n</div>\n";
  return Html(200, page + SitePageTail());
}

}  // namespace kelvanis
