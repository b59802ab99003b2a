// The navigation router: the before-navigation handler that does the work of
// the service's pages and scripts locally, and the hand-off of a saved entry
// to the service's viewer.
//
// Every navigation of the embedded browser passes through RouteNavigation.
// Its decoded URL text (DecodeFormText of the URL bytes) is searched,
// case-sensitively and anywhere, for these names; the first that occurs
// decides:
//
//   1 "home.html"      writes the start page for "com" and "key";  proceeds
//                      and shows how many entries it lists
//   2 "homep.html"     navigates to a search of the start page;     cancelled
//   3 "new_entry.py"   AddEntry, then PostToViewer;                 cancelled
//   4 "edit_entryp.py" EditEntry, then PostToViewer;                cancelled
//   5 "edit_delep.py"  DeleteEntry, then H1Click;                   cancelled
//   6 "restore_backup.py" RestoreBackup (a backup in place of the
//                      collection; the window shows the outcome);   cancelled
//
// A window that works in the background (NavigationWindow::
// WorksInBackground) has route 1 write the start page there: the navigation
// waits (Browser::DeferDecision) until the page is complete, and the window
// answers other events meanwhile. While another program keeps the database
// locked, route 1 keeps the navigation waiting the same way while the window
// tries again without blocking (NavigationWindow::WaitForStore), each
// attempt in the background again, so that the page is complete before the
// browser loads it. A waiting navigation that another one replaced
// meanwhile (Browser::Decision::Replaced) is stopped,
// says nothing and is not tried again; the page being written in the
// background for it is given up as soon as the window sees that (its
// reading of the entries ends as kStopped), and the old page stays. When
// the lock outlasts the wait, it writes the busy page (WriteBusyPage) in
// place of the start page and says so in the status bar (kBusyText). A
// database that cannot be read whole (damaged, unreadable: store/status.h)
// is never shown as a list, empty or partial: route 1 leaves the start page
// as it was, cancels the navigation and shows the error page of
// router/status_text.h in its place, and the status bar says the same.
//
// Routes 1 and 2 serve only a navigation that MayDriveStartPage (guard.h):
// one the program started (its menu, keys and own loads), one a user's
// click or key started, or one a page of the program's own started. Any
// other navigation to them (a page's script, a frame's own load) is
// cancelled at once, with the start page left as it is and nothing said;
// it never waits, so it never replaces a navigation that does.
//
// Before the table: a link to a web address that the user followed on a
// page of the local service (OpensOutside, guard.h), such as an entry's
// route, is cancelled and opened in the desktop's browser
// (NavigationWindow::OpenOutside), whatever route names the address holds.
//
// Any other navigation proceeds untouched. In routes 2 to 5 the new
// navigation is started before the intercepted one is cancelled when the
// work is done at once; it comes back through the handler before the outer
// call returns. The work methods may finish later (a store operation that
// waits for a lock) and then start the next navigation themselves. The
// router keeps nothing between calls.
//
// A save or a delete that failed is shown on the entry's page: the body
// handed to the viewer (ViewFormBody; for a failed add its id is -1) then
// goes on with "&failed=" (add, edit or delete) and "&problem=" (why, in the
// window's words, UTF-8, percent-encoded), so that the page can offer what
// was typed again, or keep the entry's delete button. A delete of an entry
// that is not there (or of no entry at all) still leads to the start page.
//
// Routes 3 to 6 change the collection, so they act only for a navigation
// that MayChangeCollection (guard.h) allows; any other navigation to those
// names is cancelled with nothing stored or started, and the window's
// status bar says kPageStoppedText. A form post whose fields the browser
// could not read is cancelled the same way, with kPostUnreadText. A
// navigation to those names is cancelled before any work starts, so one
// that a failure ends (an exception leaving the handler) is cancelled too.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "browser/browser.h"
#include "store/connection.h"
#include "texts/texts.h"

namespace kelvanis {

// What the router needs of the window it serves. Texts are 8-bit; the three
// folder and URL texts are the window's internal (Shift_JIS) ones.
class NavigationWindow {
 public:
  virtual ~NavigationWindow() = default;

  virtual const std::string& AppDir() const = 0;       // ends in "/"
  virtual const std::string& SiteUrl() const = 0;      // the service's base URL
  virtual const std::string& HomePageUrl() const = 0;  // file URL of the start page
  virtual Browser& NavigationBrowser() = 0;
  // How the window's store operations wait for a lock.
  virtual StoreOptions StoreSettings() const { return StoreOptions(); }

  // The store operations of routes 3 to 5. Each calls `then` once it is
  // done, successful or not, with its Status (AddEntry also with the new
  // id, or -1), now or later from the event loop; never when the user gave
  // the operation up.
  virtual void AddEntry(const std::string& form_body,
                        std::function<void(int id, const Status& result)> then) = 0;
  virtual void EditEntry(const std::string& form_body,
                         std::function<void(const Status& result)> then) = 0;
  virtual void DeleteEntry(const std::string& form_body,
                           std::function<void(const Status& result)> then) = 0;
  // Route 6: puts the backup that the posted field "backup" names (a file
  // name in the data folder's backups/) in place of the collection, and
  // shows the outcome. A window without backups does nothing.
  virtual void RestoreBackup(const std::string& form_body) { (void)form_body; }
  // Whether the window waits for a lock without blocking (WaitForStore).
  virtual bool WaitsForStore() const { return false; }
  // An attempt at a store operation that reports its Status through
  // `result`, once, now or later from the event loop (one that runs beside
  // the event loop, RunInBackground).
  using StoreAttempt = std::function<void(std::function<void(const Status&)> result)>;
  // `attempt` has just found the database locked by another program. Starts
  // it again later from the event loop, without blocking, each time after
  // the one before has reported, until it is not busy or the window's wait
  // for a lock is over, then calls `done` with its last Status. Only when
  // WaitsForStore(); otherwise `done` at once.
  virtual void WaitForStore(StoreAttempt attempt, std::function<void(const Status&)> done) {
    (void)attempt;
    done(Status::Busy("busy"));
  }
  // Whether the window runs work beside its event loop (RunInBackground).
  virtual bool WorksInBackground() const { return false; }
  // Runs `work` beside the event loop and then calls `done` with its Status
  // from the event loop; pieces run one at a time, in the order given. The
  // work touches only what it was given. Once `still_wanted`, asked from
  // the event loop, says false, the stop of the work is requested on the
  // token it was given (app/background_work.h); `done` is still called.
  // Only when WorksInBackground(); otherwise `done` at once with the work's
  // Status.
  virtual void RunInBackground(std::function<Status(std::stop_token stop)> work,
                               std::function<void(const Status&)> done,
                               std::function<bool()> still_wanted) {
    (void)still_wanted;
    done(work(std::stop_token()));
  }
  // Route 1 could not write the start page at `url` (`status` of the page
  // writer, pages/page_file.h): shows why instead.
  virtual void ShowPageWriteError(const std::string& url, const Status& status) = 0;
  virtual int PostToViewer(const std::string& body) = 0;
  virtual void H1Click() = 0;  // navigates to the start page
  // Opens the web address `url` (UTF-8) in the desktop's browser, outside
  // the window; a failure is the window's to report.
  virtual void OpenOutside(const std::string& url) = 0;
  // The window's clock: the time of the entries it stores and of the
  // viewer's date.
  virtual std::time_t Now() const = 0;
  // One UTF-8 line for the window's status bar.
  virtual void ShowStatus(const std::string& text) = 0;
  // Shows `html` (a whole UTF-8 document) in place of the page at `url`,
  // which could not be made; reloading it loads `url` again.
  virtual void ShowErrorPage(const std::string& url, const std::string& html) = 0;
};

// The handler of one before-navigation event, with the event's arguments
// (browser.h). Sets `cancel` in routes 2 to 5, also when it throws. Route 1
// cancels a start page that could not be written and reports it with
// ShowPageWriteError.
void RouteNavigation(NavigationWindow& window, const std::string& url,
                     const std::optional<std::string>& post_data, const NavigationSource& source,
                     bool& cancel);

// The viewer's date text of the local time `when`: "yyyy/mm/dd hh:nn:ss"
// percent-encoded, as in 2024%2F03%2F07%2014%3A05%3A09.
std::string ViewDateText(std::time_t when);

// The form body posted to the viewer: id=<id>&title=..&des=..&keywd=..
// &date=<ViewDateText(when)>&rout=.., the values of the posted fields title,
// desc, keywd and rout taken from `raw_post` by GetParam, exactly as posted.
std::string ViewFormBody(const std::string& id, const std::string& raw_post, std::time_t when);

// Whether route 5 goes on to the start page after a delete that ended with
// `result`: done, or no such entry to stay with (not found, no id). Any
// other failure stays with the entry, on the viewer.
bool DeleteLeadsHome(const Status& result);

// What goes after ViewFormBody for a save or delete (`what`: "add", "edit"
// or "delete") that failed with `result`: "&failed=<what>&problem=<words>".
std::string FailureFields(const std::string& what, const Status& result);

// The viewer's URL: site_url + "py/p/view.py", in internal text.
std::string ViewerUrl(const std::string& site_url);

// The extra request header of the viewer post.
inline constexpr char kFormHeaders[] = "Content-Type: application/x-www-form-urlencoded\r\n";

// Posts `body` to ViewerUrl(site_url), converted to UTF-8, through the post
// form of Navigate with kFormHeaders. Returns 1: the navigation was started.
int PostToViewer(Browser& browser, const std::string& site_url, const std::string& body);

}  // namespace kelvanis
