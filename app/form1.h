// TForm1: the main window's logic, free of any toolkit. The GTK window
// (gtk_window.h) builds the widgets and forwards their events here.
//
// Every event handler catches what the work below it raises and shows it
// through FormHost::ShowException; nothing escapes to the event loop. An
// entry that could not be stored, changed or deleted is named in the status
// bar with the reason (the database in use by another program, the entry
// gone, or the database's own message).
//
// A store operation that finds the database locked by another program
// does not block the window: the window's connections wait only
// kWindowBusyTimeoutMs, and the operation is tried again from the event
// loop (FormHost::RunLater) every kStoreRetryMs until the lock wait
// (kBusyTimeoutMs by default) is over; meanwhile the status bar says
// kWaitingText. While a save waits, another add, edit or delete is refused
// (kStillWaitingText), so a second click never stores twice. A save given
// up by the user (GiveUpWaitingSaves) is said in
// the status bar and never done afterwards.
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
#include <vector>

#include "app/form_host.h"
#include "browser/browser.h"
#include "router/router.h"
#include "search/search_index.h"

namespace kelvanis {

// The window's connections wait this long for a lock in one attempt.
inline constexpr int kWindowBusyTimeoutMs = 50;
// Time between two attempts of an operation that waits for a lock.
inline constexpr int kStoreRetryMs = 150;
// The status line while an operation waits for a lock.
inline constexpr char kWaitingText[] = "待機中…（データベースがほかのプログラムに使われています）";
// The status line of a save asked for while another waits.
inline constexpr char kStillWaitingText[] =
    "待機中…：前の保存がまだ終わっていないため、この操作は行いませんでした";
// The status line of saves given up while they waited.
inline constexpr char kGaveUpText[] =
    "保存を取りやめました：データベースがほかのプログラムに使われていたため、"
    "変更は保存されていません";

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
  void AddEntry(const std::string& form_body, std::function<void(int id)> then) override;
  void EditEntry(const std::string& form_body, std::function<void()> then) override;
  void DeleteEntry(const std::string& form_body, std::function<void()> then) override;
  bool WaitsForStore() const override { return lock_wait_.count() > 0; }
  void WaitForStore(std::function<Status()> attempt,
                    std::function<void(const Status&)> done) override;
  void ShowPageWriteError(const std::string& url, const std::string& message) override;

  // True while an add, edit or delete waits for a lock.
  bool SaveWaiting() const;
  // Gives up every add, edit and delete that waits for a lock; the status
  // bar says so. They are never done afterwards.
  void GiveUpWaitingSaves();

  // How long a store operation of the window tries again while another
  // program holds the database locked; zero reports the lock at once.
  void SetLockWait(std::chrono::milliseconds wait) { lock_wait_ = wait; }
  int PostToViewer(const std::string& body) override;

  // Shows `text` in the status bar, after the last delete's line (or the
  // line of saves given up) if that is still waiting; kWaitingText leaves
  // that line waiting for the line after it. The same line again within kStatusRepeatQuiet of the
  // last time it was asked for is not shown again, so a burst of attempts is reported once.
  void ShowStatus(const std::string& text) override;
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

  // Tells the search index of a change to entry `id`, or to the entry a
  // posted form names.
  void EntryChanged(long long id);
  void EntryChanged(const std::string& form_body);

  std::time_t Now() const override { return clock_(); }

  struct StoreWait;
  void WaitForStore(bool save, std::function<Status()> attempt,
                    std::function<void(const Status&)> done);
  void RetryStore(const std::shared_ptr<StoreWait>& wait);
  // True, saying so, while a save waits: no second one is started then.
  bool RefuseWhileASaveWaits();

  Browser& CppWebBrowser1;
  FormHost& host_;
  Clock clock_;
  std::string FAppDir;        // the data folder (datadir/data_folder.h), ending in "/"
  std::string FSiteUrl;       // [common] home_url, Shift_JIS
  std::string FHomePageUrl;   // file URL of FAppDir + "page/home.html"
  std::string FDeleteStatus;  // the last delete's (or give-up's) line, until the next line
  std::string status_text_;   // the status line last asked for, and when
  std::chrono::steady_clock::time_point status_at_;
  bool status_since_page_ = false;  // a line was shown since the last page was shown
  std::unique_ptr<SearchIndex> search_;
  StoreOptions store_options_{kWindowBusyTimeoutMs};
  std::chrono::milliseconds lock_wait_{kBusyTimeoutMs};
  std::vector<std::shared_ptr<StoreWait>> waits_;  // operations waiting for a lock
};

inline constexpr std::chrono::seconds kStatusRepeatQuiet{5};

// The one main window of the program; null outside it.
extern TForm1* Form1;

}  // namespace kelvanis
