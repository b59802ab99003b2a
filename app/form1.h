// TForm1: the main window's logic, free of any toolkit. The GTK window
// (gtk_window.h) builds the widgets and forwards their events here.
//
// Every event handler catches what the work below it raises and shows it
// through FormHost::ShowException; nothing escapes to the event loop. An
// entry that could not be stored, changed or deleted is named in the status
// bar with the reason (the database in use by another program, the entry
// gone, or the database's own message).
//
// The work behind the window's events lives in small parts that TForm1
// wires: the status line (status_line.h), the store's retries under a lock
// (store_retry.h), the entry actions of the routes (entry_actions.h) and the
// site opener (site_opener.h). While a save waits for a lock, closing or
// leaving may give it up (GiveUpWaitingSaves); it is then said in the
// status bar and never done afterwards.
//
// Each store operation and each start page put one line in the status bar
// (router/status_text.h): what was stored, what failed and why, how many
// entries are listed. The line of a delete stays in front of the line of the
// start page that follows it. A start page that cannot be written is shown
// as a page that says why and what to do (FormHost::ShowErrorPage).
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/background_work.h"
#include "app/entry_actions.h"
#include "app/form_host.h"
#include "app/status_line.h"
#include "app/store_retry.h"
#include "backup/folder_claim.h"
#include "browser/browser.h"
#include "router/router.h"
#include "search/search_index.h"

namespace kelvanis {

class TForm1 : private NavigationWindow {
 public:
  // Wires `browser`'s BeforeNavigate2 to CppWebBrowser1BeforeNavigate2.
  // Both must outlive the form; the destructor unhooks the handler again.
  // `clock` gives the local time now; none means the system's clock.
  using Clock = std::function<std::time_t()>;
  TForm1(Browser& browser, FormHost& host, Clock clock = nullptr);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  ~TForm1() override;

  // Window events.
  void FormCreate();
  void FormShow();  // data folder, settings, then H1Click
  void FormClose();

  // Menu items.
  void Exit1Click();        // 終了(F)
  void H1Click() override;  // ホーム(H): shows the start page
  // 公式ホームページ(P): opens the site outside the program. Only an http(s)
  // site URL is handed to the opener; for any other the window shows the
  // local service's page about the program (KELVANIS_SITE_URL "about.html"),
  // which says what to set in kelvanis.ini. A failed start or an opener that
  // ends with an error is reported in one dialog.
  void N1Click();

  // Shows the service's new-entry page, FSiteUrl + "py/p/new.py?cmd=new".
  void ShowNewEntryPage();

  // Shows the program's own search page, "py/p/search.py" of the local
  // service, whatever home_url names: the search runs on this program's
  // database, which no online service has.
  void ShowSearchPage();
  // Shows the local service's page of backups (py/p/backups.py), where a
  // backup can be put in place of the collection.
  void ShowBackupsPage();

  // The browser shows the page at `url` (UTF-8) now. On any page but the
  // start page, a status line from before this page's navigation (such as
  // the start page's count of entries) goes; a line that its navigation
  // brought (what a save did) stays.
  void PageShown(const std::string& url);

  // The search index of the program's database, kept in step with the work
  // methods below; null before FormShow.
  SearchIndex* Search() { return search_.get(); }

  // The browser's before-navigation event.
  void CppWebBrowser1BeforeNavigate2(const std::string& URL,
                                     const std::optional<std::string>& PostData,
                                     const NavigationSource& Source, bool& Cancel);

  // Work methods of the router. Each shows its outcome in the status bar.
  void AddEntry(const std::string& form_body,
                std::function<void(int id, const Status& result)> then) override;
  void EditEntry(const std::string& form_body,
                 std::function<void(const Status& result)> then) override;
  void DeleteEntry(const std::string& form_body,
                   std::function<void(const Status& result)> then) override;
  // Route 6: puts the backup in place beside the event loop; then the
  // search index is built anew from the restored file, the start page is
  // shown and the status bar says what was restored and where the file
  // before went, or why nothing changed.
  void RestoreBackup(const std::string& form_body) override;
  bool WaitsForStore() const override { return retry_.Waits(); }
  void WaitForStore(StoreAttempt attempt, std::function<void(const Status&)> done) override;
  void ShowPageWriteError(const std::string& url, const Status& status) override;
  // Whether the start page is written on a thread beside the event loop
  // (background_work.h), the navigation waiting for it; off by default, on
  // in the program's window. A host whose RunLater work never runs would
  // never show the page.
  void SetWorkInBackground(bool on) { work_in_background_ = on; }
  bool WorksInBackground() const override { return work_in_background_; }
  void RunInBackground(std::function<Status(std::stop_token stop)> work,
                       std::function<void(const Status&)> done,
                       std::function<bool()> still_wanted) override;
  // For tests: `gate` runs on the work's thread before each piece of work
  // beside the event loop (the start page's writes), which waits for it to
  // return; a test holds the work there. None by default.
  void SetWorkGate(std::function<void()> gate) { work_gate_ = std::move(gate); }

  // True while an add, edit or delete waits for a lock.
  bool SaveWaiting() const { return retry_.SaveWaiting(); }
  // Gives up every add, edit and delete that waits for a lock; the status
  // bar says so. They are never done afterwards.
  void GiveUpWaitingSaves();
  // Calls `saved` once with the outcome of the next add or edit that a
  // route stores (EntryActions::WatchNextSave); null forgets it.
  void WatchNextSave(std::function<void(const Status&)> saved) {
    actions_.WatchNextSave(std::move(saved));
  }

  // How long a store operation of the window tries again while another
  // program holds the database locked; zero reports the lock at once.
  void SetLockWait(std::chrono::milliseconds wait) { retry_.SetLockWait(wait); }
  int PostToViewer(const std::string& body) override;
  // A route that is a web address, followed on the viewer: opened by the
  // desktop's browser through the redirect page, as N1Click opens the site.
  void OpenOutside(const std::string& url) override;

  // Shows `text` in the status bar (StatusLine::Show).
  void ShowStatus(const std::string& text) override { status_.Show(text); }
  // Shows `html` in place of the page at `url` (FormHost::ShowErrorPage).
  void ShowErrorPage(const std::string& url, const std::string& html) override;

  const std::string& AppDir() const override { return FAppDir; }
  const std::string& SiteUrl() const override { return FSiteUrl; }
  const std::string& HomePageUrl() const override { return FHomePageUrl; }

  // How the store operations of the window and its pages wait for a lock
  // held by another program; by default kWindowBusyTimeoutMs, short enough
  // not to stall the window.
  StoreOptions StoreSettings() const override { return store_options_; }
  void SetStoreOptions(const StoreOptions& options) {
    store_options_ = options;
    if (search_) search_->SetBusyTimeout(options.busy_timeout_ms);
  }

 private:
  Browser& NavigationBrowser() override { return CppWebBrowser1; }

  // Takes over, every kSearchIndexPollMs, what the search index's thread
  // makes after its build, until it is all taken, also when no query comes.
  void TakeSearchIndexOver();
  // Builds the search index of the database anew, beside the window.
  void StartSearchIndex();
  // The first start page shown of a day makes the day's backup beside the
  // event loop, giving way to saves (backup/backup.h), when none was made
  // yet; a failure, a skip or a copy that fails its check is said in the
  // status bar.
  void StartDailyBackup();

  std::time_t Now() const override { return clock_(); }
  // Where and when the entry actions store now.
  EntryTarget Target() const { return {FAppDir, store_options_, Now()}; }

  Browser& CppWebBrowser1;
  FormHost& host_;
  Clock clock_;
  std::string FAppDir;       // the data folder (datadir/data_folder.h), ending in "/"
  std::string FSiteUrl;      // [common] home_url, Shift_JIS
  std::string FHomePageUrl;  // file URL of FAppDir + "page/home.html"
  std::unique_ptr<SearchIndex> search_;
  StoreOptions store_options_{kWindowBusyTimeoutMs};
  StatusLine status_;
  StoreRetry retry_;
  EntryActions actions_;
  bool work_in_background_ = false;
  std::function<void()> work_gate_;
  bool daily_backup_started_ = false;
  // Held for the window's life: kelvanis-db restore refuses while it is.
  std::optional<FolderClaim> claim_;
  // Backups and restores, one at a time, on a thread of their own so that
  // start pages are not kept waiting.
  BackgroundWork backups_;
  // Last: its thread is waited for before the rest goes.
  BackgroundWork background_;
};

}  // namespace kelvanis
