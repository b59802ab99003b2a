#include "app/form1.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

#include "app/file_url.h"
#include "app/site_opener.h"
#include "backup/backup.h"
#include "backup/backup_name.h"
#include "backup/restore.h"
#include "codec/form_fields.h"
#include "codec/sjis.h"
#include "codec/utf8_check.h"
#include "datadir/data_folder.h"
#include "pages/error_page.h"
#include "pages/home_page.h"
#include "router/status_text.h"
#include "settings/settings.h"
#include "store/connection.h"
#include "store/store.h"
#include "texts/backup_texts.h"
#include "texts/fill.h"

namespace kelvanis {

namespace {

// The local service's page about the program: what it is, where its data
// and settings live, and what home_url means.
constexpr char kInfoPageUrl[] = KELVANIS_SITE_URL "about.html";

// How often the window takes over what the search index's thread made.
constexpr int kSearchIndexPollMs = 100;

}  // namespace

TForm1::TForm1(Browser& browser, FormHost& host, Clock clock)
    : CppWebBrowser1(browser),
      host_(host),
      clock_(clock ? std::move(clock) : [] { return std::time(nullptr); }),
      status_(host),
      retry_(host, status_),
      actions_(retry_, status_,
               [this](long long id) {
                 if (search_) search_->EntryChanged(id);
               }),
      backups_(host),
      background_(host) {
  CppWebBrowser1.SetOnBeforeNavigate2(
      [this](const std::string& url, const std::optional<std::string>& post_data,
             const NavigationSource& source,
             bool& cancel) { CppWebBrowser1BeforeNavigate2(url, post_data, source, cancel); });
}

TForm1::~TForm1() { CppWebBrowser1.SetOnBeforeNavigate2(nullptr); }

void TForm1::FormCreate() {}

void TForm1::FormShow() {
  HandleEvent(host_, [&] {
    const DataFolder folder = LocateDataFolder(host_.ExeName());
    // Set first, so that a later menu choice works on this folder too.
    FAppDir = folder.dir;
    // A folder that cannot be readied is reported, and no start page shown.
    if (const DataFolderStatus prepared = PrepareDataFolder(folder); !prepared.ok()) {
      host_.ShowException(DataFolderProblemText(prepared));
      return;
    }
    FSiteUrl = ReadSiteUrl(FAppDir);
    claim_.emplace(FAppDir, FolderClaim::Kind::kWindow);
    StartSearchIndex();
    H1Click();
  });
}

void TForm1::StartSearchIndex() {
  // The index is built (or read from its cache) beside the window from
  // now on; a search meanwhile says it is being prepared.
  search_ = std::make_unique<SearchIndex>(DatabasePath(FAppDir), ReadingCachePath(FAppDir));
  // A query under a lock is answered from the index as it is.
  search_->SetBusyTimeout(store_options_.busy_timeout_ms);
  search_->PrepareInBackground();
  TakeSearchIndexOver();
}

void TForm1::TakeSearchIndexOver() {
  host_.RunLater(kSearchIndexPollMs, [this] {
    HandleEvent(host_, [&] {
      if (search_ && !search_->TakeFromBackground()) TakeSearchIndexOver();
    });
  });
}

void TForm1::FormClose() {}

void TForm1::Exit1Click() {
  HandleEvent(host_, [&] { host_.Close(); });
}

void TForm1::H1Click() {
  HandleEvent(host_, [&] {
    // Set before Navigate: the router may read it while Navigate runs.
    FHomePageUrl = FileUrl(std::filesystem::absolute(HomePagePath(FAppDir)).string());
    CppWebBrowser1.Navigate(SjisToUtf8(FHomePageUrl));
  });
}

void TForm1::N1Click() {
  HandleEvent(host_, [&] {
    if (!IsWebUrl(FSiteUrl)) {
      // An outside browser cannot open the local service: the window shows
      // the program's own page about the site's address instead.
      CppWebBrowser1.Navigate(kInfoPageUrl);
      return;
    }
    OpenSite(host_, FAppDir + "page/jump.html", FSiteUrl);
  });
}

void TForm1::OpenOutside(const std::string& url) {
  OpenInDesktopBrowser(host_, FAppDir + "page/jump.html", Utf8ToSjis(url), kRouteAddressName);
}

void TForm1::ShowNewEntryPage() {
  HandleEvent(host_,
              [&] { CppWebBrowser1.Navigate(SjisToUtf8(FSiteUrl) + "py/p/new.py?cmd=new"); });
}

void TForm1::ShowSearchPage() {
  HandleEvent(host_,
              [&] { CppWebBrowser1.Navigate(std::string(KELVANIS_SITE_URL) + "py/p/search.py"); });
}

void TForm1::ShowBackupsPage() {
  HandleEvent(host_,
              [&] { CppWebBrowser1.Navigate(std::string(KELVANIS_SITE_URL) + "py/p/backups.py"); });
}

void TForm1::PageShown(const std::string& url) {
  HandleEvent(host_, [&] {
    status_.PageShown(url, SjisToUtf8(FHomePageUrl));
    if (!daily_backup_started_ && !FHomePageUrl.empty() &&
        url.starts_with(SjisToUtf8(FHomePageUrl))) {
      daily_backup_started_ = true;
      StartDailyBackup();
    }
  });
}

void TForm1::StartDailyBackup() {
  const BackupPolicy policy = ReadBackupPolicy(FAppDir);
  const std::time_t now = Now();
  if (!DailyBackupDue(FAppDir, now, policy)) return;
  auto result = std::make_shared<BackupResult>();
  backups_.Run(
      [dir = FAppDir, now, policy, result](std::stop_token stop) {
        BackupOptions options;
        options.give_way = true;
        options.store.stop = std::move(stop);
        *result = MakeBackup(dir, BackupReason::kDaily, now, policy, options);
        return result->status;
      },
      [this, result](const Status& status) {
        // A database that cannot be read is said by the start page itself;
        // one held by another program is backed up at the next start.
        if (status.ok() || status.stopped() || status.busy() ||
            (status.bad_database() && !result->check_failed)) {
          return;
        }
        const std::string message = ValidUtf8(status.message());
        const char* text = result->skipped        ? kBackupSkippedStatus
                           : result->check_failed ? kBackupCheckFailedStatus
                                                  : kBackupFailedStatus;
        ShowStatus(Fill(text, {{"message", message}}));
      });
}

void TForm1::RestoreBackup(const std::string& form_body) {
  const std::string name = FieldValue(ParseFormFields(form_body), kRestoreField);
  const std::optional<std::string> stamp = StampOfName(name);
  const std::string path = BackupFolder(FAppDir) + name;
  if (!stamp || !FileExists(path)) {
    ShowStatus(kRestoreRefusedStatus);
    return;
  }
  auto result = std::make_shared<RestoreResult>();
  backups_.Run(
      [dir = FAppDir, path, now = Now(), result](std::stop_token) {
        *result = kelvanis::RestoreBackup(dir, path, now, ReadBackupPolicy(dir));
        return result->status;
      },
      [this, result, date = DateOfStamp(*stamp)](const Status& status) {
        if (!status.ok()) {
          ShowStatus(Fill(kRestoreFailedStatus, {{"message", ValidUtf8(status.message())}}));
          return;
        }
        // The index and what it reads follow the restored file at once; the
        // line of the restore stays in front of the start page's count.
        StartSearchIndex();
        const std::string count = std::to_string(result->entries);
        status_.ShowInFront(
            result->moved_aside.empty()
                ? Fill(kRestoredNothingAsideStatus, {{"date", date}, {"count", count}})
                : Fill(kRestoredStatus, {{"date", date},
                                         {"count", count},
                                         {"aside", ValidUtf8(result->moved_aside)}}));
        H1Click();
      });
}

void TForm1::CppWebBrowser1BeforeNavigate2(const std::string& URL,
                                           const std::optional<std::string>& PostData,
                                           const NavigationSource& Source, bool& Cancel) {
  HandleEvent(host_, [&] { RouteNavigation(*this, URL, PostData, Source, Cancel); });
}

void TForm1::ShowPageWriteError(const std::string& url, const Status& status) {
  // Route 1 could not write the start page: rather than the old page or the
  // browser's own error, a page that says why and what to do.
  ShowStatus(kPageNotWrittenText);
  host_.ShowErrorPage(url, ErrorPage(PageNotWrittenPageText(HomePagePath(FAppDir), status)));
}

void TForm1::WaitForStore(StoreAttempt attempt, std::function<void(const Status&)> done) {
  retry_.WaitLater(false, std::move(attempt), std::move(done));
}

void TForm1::RunInBackground(std::function<Status(std::stop_token stop)> work,
                             std::function<void(const Status&)> done,
                             std::function<bool()> still_wanted) {
  if (work_gate_) {
    work = [gate = work_gate_, work = std::move(work)](std::stop_token stop) {
      gate();
      return work(std::move(stop));
    };
  }
  background_.Run(std::move(work), std::move(done), std::move(still_wanted));
}

void TForm1::GiveUpWaitingSaves() { actions_.GiveUpWaitingSaves(); }

void TForm1::AddEntry(const std::string& form_body,
                      std::function<void(int id, const Status& result)> then) {
  actions_.Add(Target(), form_body, std::move(then));
}

void TForm1::EditEntry(const std::string& form_body,
                       std::function<void(const Status& result)> then) {
  actions_.Edit(Target(), form_body, std::move(then));
}

void TForm1::DeleteEntry(const std::string& form_body,
                         std::function<void(const Status& result)> then) {
  actions_.Delete(Target(), form_body, std::move(then));
}

int TForm1::PostToViewer(const std::string& body) {
  return kelvanis::PostToViewer(CppWebBrowser1, FSiteUrl, body);
}

void TForm1::ShowErrorPage(const std::string& url, const std::string& html) {
  host_.ShowErrorPage(url, html);
}

}  // namespace kelvanis
