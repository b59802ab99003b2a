#include "router/router.h"

#include <memory>
#include <string_view>

#include "backup/backup_name.h"
#include "codec/form.h"
#include "codec/sjis.h"
#include "pages/error_page.h"
#include "pages/home_page.h"
#include "pages/html.h"
#include "router/backup_offer.h"
#include "router/guard.h"
#include "router/status_text.h"
#include "script/names.h"
#include "store/store.h"

namespace kelvanis {

namespace {

bool Contains(std::string_view text, std::string_view name) {
  return text.find(name) != std::string_view::npos;
}

// The raw post text: the body up to its first NUL byte; "" without a body.
std::string RawPostText(const std::optional<std::string>& post_data) {
  if (!post_data) return std::string();
  return std::string(UpToNul(*post_data));
}

// A URL parameter's value, picked from the URL as the browser spelled it and
// then decoded, so that an escaped "&" stays inside the value. The browser
// sends UTF-8; the page generator and the stored keywords use Shift_JIS.
std::string UrlParam(const std::string& raw_url, std::string_view name) {
  return Utf8ToSjis(DecodedParam(raw_url, name));
}

// What route 1 shows for `result` of writing the start page. A locked
// database shows neither an empty list nor an old one; one that cannot be
// read whole shows why instead of the list, and a page that cannot be
// written why it cannot. A write that was stopped shows nothing.
void ShowHomePageOutcome(NavigationWindow& window, const std::string& url,
                         const std::string& page_path, const std::string& com,
                         const std::string& key, const HomePage& result, bool& cancel) {
  const Status& status = result.entries;
  if (!result.page.ok()) {
    cancel = true;
    window.ShowPageWriteError(url, result.page);
  } else if (status.ok() || status.code() == Status::Code::kNoDatabase) {
    window.ShowStatus(ListStatus(result.listed, SjisToDisplayUtf8(key)));
  } else if (status.stopped()) {
    // Given up for a navigation that replaced it: that one speaks.
    cancel = true;
  } else if (status.busy()) {
    window.ShowStatus(kBusyText);
    if (const Status written = WriteBusyPage(page_path, com, key); !written.ok()) {
      cancel = true;
      window.ShowPageWriteError(url, written);
    }
  } else {
    const std::string database = DatabasePath(window.AppDir());
    window.ShowStatus(BadDatabaseStatus(database, status));
    cancel = true;
    ErrorPageText text = BadDatabaseText(database, status);
    const ErrorPageChoices offer = OfferBackups(window.AppDir(), status, &text);
    window.ShowErrorPage(url, ErrorPage(text, offer));
  }
}

// Route 1: the start page for the URL's "com" and "key". The navigation
// waits for the page to be written: in the background when the window works
// there, and while the database is locked.
void ServeHomePage(NavigationWindow& window, const std::string& url, bool& cancel) {
  const std::string key = UrlParam(url, names::kSearchKey);
  const std::string com = UrlParam(url, "com");
  const std::string page_path = HomePagePath(window.AppDir());
  auto result = std::make_shared<HomePage>();
  // The entries' status, for the wait: a page that cannot be written is
  // not busy. It reads nothing of the window, so it may run on any thread;
  // a stop requested on `stop` ends it with no page written.
  auto build = [app_dir = window.AppDir(), site_url = window.SiteUrl(), page_path, com, key,
                options = window.StoreSettings(), result](std::stop_token stop) {
    StoreOptions stoppable = options;
    stoppable.stop = std::move(stop);
    *result = BuildHomePage(app_dir, site_url, page_path, com, key, stoppable);
    return result->page.ok() ? result->entries : result->page;
  };
  auto show = [&window, url, page_path, com, key, result](Browser::Decision decide) {
    return [&window, url, page_path, com, key, result, decide](const Status&) {
      // Another page replaced this navigation meanwhile: it stays on show,
      // without this page's count or error.
      if (decide.Replaced()) {
        decide(true);
        return;
      }
      bool stop = false;
      ShowHomePageOutcome(window, url, page_path, com, key, *result, stop);
      decide(stop);
    };
  };
  // Tried again under a lock until the navigation is replaced: a page
  // nobody will see is not written over the one that replaced it. Each
  // attempt runs where the first did, and one under way is stopped once
  // the navigation is replaced.
  auto retry = [&window, build](Browser::Decision decide) -> NavigationWindow::StoreAttempt {
    return [&window, build, decide](std::function<void(const Status&)> result) {
      if (decide.Replaced()) {
        result(Status::Stopped("replaced by another navigation"));
      } else if (window.WorksInBackground()) {
        window.RunInBackground(build, std::move(result), [decide] { return !decide.Replaced(); });
      } else {
        result(build(std::stop_token()));
      }
    };
  };
  if (window.WorksInBackground()) {
    if (Browser::Decision decide = window.NavigationBrowser().DeferDecision()) {
      // A stopped write (replaced meanwhile) is not busy: never tried again.
      window.RunInBackground(
          build,
          [&window, decide, attempt = retry(decide), done = show(decide)](const Status& status) {
            if (status.busy() && window.WaitsForStore() && !decide.Replaced()) {
              window.WaitForStore(attempt, done);
            } else {
              done(status);
            }
          },
          [decide] { return !decide.Replaced(); });
      return;
    }
  }
  if (build(std::stop_token()).busy() && window.WaitsForStore()) {
    if (Browser::Decision decide = window.NavigationBrowser().DeferDecision()) {
      window.WaitForStore(retry(decide), show(decide));
      return;
    }
  }
  ShowHomePageOutcome(window, url, page_path, com, key, *result, cancel);
}

// Route 2: a search on the start page. The key is passed on as the URL
// spelled it, still encoded; route 1 decodes it. Only the window's own part
// of the URL is internal text; the key is the browser's bytes already.
void RedirectSearch(NavigationWindow& window, const std::string& raw_url) {
  const std::string key = GetParam(raw_url, names::kSearchKey);
  window.NavigationBrowser().Navigate(
      SjisToUtf8(window.HomePageUrl() + "?com=search&" + names::kSearchKey + "=") + key);
}

}  // namespace

std::string ViewDateText(std::time_t when) { return QueryEscape(DateText(when)); }

std::string ViewFormBody(const std::string& id, const std::string& raw_post, std::time_t when) {
  std::string body;
  body += "id=" + id;
  body += "&title=" + GetParam(raw_post, "title");
  body += "&des=" + GetParam(raw_post, "desc");
  body += "&keywd=" + GetParam(raw_post, "keywd");
  body += "&date=" + ViewDateText(when);
  body += "&rout=" + GetParam(raw_post, "rout");
  return body;
}

bool DeleteLeadsHome(const Status& result) {
  return result.ok() || result.not_found() || result.code() == Status::Code::kInvalidId;
}

std::string FailureFields(const std::string& what, const Status& result) {
  return "&failed=" + what + "&problem=" + QueryEscape(ProblemText(result));
}

std::string ViewerUrl(const std::string& site_url) { return site_url + "py/p/view.py"; }

int PostToViewer(Browser& browser, const std::string& site_url, const std::string& body) {
  browser.Navigate(SjisToUtf8(ViewerUrl(site_url)), 0, 0, body, kFormHeaders);
  return 1;
}

void RouteNavigation(NavigationWindow& window, const std::string& url,
                     const std::optional<std::string>& post_data, const NavigationSource& source,
                     bool& cancel) {
  if (OpensOutside(source, url)) {
    cancel = true;
    window.OpenOutside(url);
    return;
  }
  const std::string decoded_url = DecodeFormText(url);
  const bool is_home = Contains(decoded_url, "home.html");
  const bool is_search = !is_home && Contains(decoded_url, "homep.html");

  // A page cannot drive the start page by itself: no page written, no
  // words in the status bar, nothing replaced that the user asked for.
  if ((is_home || is_search) && !MayDriveStartPage(source, url, SjisToUtf8(window.HomePageUrl()))) {
    cancel = true;
    return;
  }
  if (is_home) {
    ServeHomePage(window, url, cancel);
    return;
  }
  if (is_search) {
    RedirectSearch(window, url);
    cancel = true;
    return;
  }

  const bool is_new = Contains(decoded_url, "new_entry.py");
  const bool is_edit = !is_new && Contains(decoded_url, "edit_entryp.py");
  const bool is_delete = !is_new && !is_edit && Contains(decoded_url, "edit_delep.py");
  const bool is_restore = !is_new && !is_edit && !is_delete && Contains(decoded_url, kRestoreRoute);
  if (!is_new && !is_edit && !is_delete && !is_restore) return;
  // Cancelled from here on, whatever happens below: a failure that leaves
  // this handler must not let the navigation through to the service.
  cancel = true;

  const char* refusal = nullptr;
  if (!MayChangeCollection(source, SjisToUtf8(window.SiteUrl()),
                           SjisToUtf8(window.HomePageUrl()))) {
    refusal = kPageStoppedText;
  } else if (source.body_unknown) {
    refusal = kPostUnreadText;
  }
  if (refusal) {
    window.ShowStatus(refusal);
    return;
  }

  // The store picks each field from the body as posted and decodes it on
  // its own, so a typed "&" stays inside its value.
  const std::string raw_post = RawPostText(post_data);

  if (is_delete) {
    window.DeleteEntry(raw_post, [&window, raw_post](const Status& result) {
      // A delete that failed stays with its entry, which is still there.
      if (DeleteLeadsHome(result)) {
        window.H1Click();
      } else {
        window.PostToViewer(ViewFormBody(GetParam(raw_post, "id"), raw_post, window.Now()) +
                            FailureFields("delete", result));
      }
    });
    return;
  }
  if (is_restore) {
    window.RestoreBackup(raw_post);
    return;
  }

  // The clock is read after the store operation.
  if (is_new) {
    window.AddEntry(raw_post, [&window, raw_post](int id, const Status& result) {
      window.PostToViewer(ViewFormBody(std::to_string(id), raw_post, window.Now()) +
                          (result.ok() ? std::string() : FailureFields("add", result)));
    });
  } else {
    window.EditEntry(raw_post, [&window, raw_post](const Status& result) {
      window.PostToViewer(ViewFormBody(GetParam(raw_post, "id"), raw_post, window.Now()) +
                          (result.ok() ? std::string() : FailureFields("edit", result)));
    });
  }
}

}  // namespace kelvanis
