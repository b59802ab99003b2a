// WebKitBrowser: the browser interface over a WebKitGTK WebKitWebView.
//
// BeforeNavigate2 is raised from the view's "decide-policy" for every
// navigation of the page and of its frames (navigation and new-window
// actions); a cancelled navigation is ignored, any other is used. A page
// asking for a new window gets the navigation in this view instead, with
// the source of the page that asked.
//
// Who started a navigation and the body of a form post: WebKitGTK tells
// "decide-policy" whether a user gesture started it, but not the method,
// the body, the frame or the page it came from. A script injected at
// document start into every frame, in a script world of its own that page
// scripts cannot see or reach, reports each POST form submission (its
// "formdata" event: button, Enter, a script's form.submit()) with the
// form's fields as UTF-8 form-urlencoded pairs, whatever its enctype or
// the page's encoding, and each activated link; with both go the page's
// URL and whether the navigation loads in the top-level page. The report
// reaches this process before the navigation's "decide-policy", which takes
// the latest report for its URL, once. A navigation without a report has
// the top-level page's URL as its page and counts as not in the main frame;
// a form post without one has an unknown body.
//
// A navigation the program asked for (Navigate, GoBack, GoForward, Reload)
// is told as program_started: the next one to its address. A reload of the
// page on show that the program did not ask for is told as reloads_page.
// While the decision of a navigation that the program or the user's gesture
// started is kept (DeferDecision), every other navigation is ignored
// without raising the event, so no page replaces what the user asked for.
//
// Navigate with a body submits a form built from it (see post_page.h) from
// the page on show, or from a page of its own when there is none; the POST
// raises the event with the body that was passed to Navigate and no user
// gesture, the helper page's own load raises none.
//
// A page of a file:// URL is one the program wrote (the start page, written
// afresh for each visit): it is not kept in the back-forward cache, so that
// going back loads it again and its large document is not held in memory
// meanwhile; the other pages are kept there as WebKit keeps them.
//
// RunScript runs in a script world of its own ("kelvanis-window"), apart
// from the report script's and the posting script's. The view's
// "script-dialog" raises ScriptDialog, "load-changed" (committed) PageShown
// and "load-failed" LoadFailed.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "browser/browser.h"
#include "glib/gobject_ptr.h"

namespace kelvanis {

// Answers a request to a custom URI scheme: method ("GET", "POST"), the full
// URL, the request body, and what the adapter vouches for: the post that
// Navigate started (the next POST to its URL after its submission was
// decided), the load of the top-level page (the next request for the URL
// whose load the view started).
using SchemeHandler =
    std::function<SchemeResponse(const std::string& method, const std::string& url,
                                 const std::string& body, const RequestTrust& trust)>;

// The whole body of a request to a custom scheme: "" for none, none when
// the stream fails before its end (never the part read until then).
std::optional<std::string> ReadRequestBody(GInputStream* stream);

class WebKitBrowser final : public Browser {
 public:
  // Creates the view on an ephemeral web context of its own (website data and
  // cache in memory only, nothing written to disk), with safe settings.
  WebKitBrowser();
  ~WebKitBrowser() override;
  WebKitBrowser(const WebKitBrowser&) = delete;
  WebKitBrowser& operator=(const WebKitBrowser&) = delete;

  // Serves `scheme` ("kelvanis") with `handler`. Call before the first load.
  void RegisterScheme(const std::string& scheme, SchemeHandler handler);

  WebKitWebView* view() const { return view_.get(); }
  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }

  void Navigate(const std::string& url) override;
  // Only an application/x-www-form-urlencoded body is supported; `headers`
  // beyond that content type are not sent.
  void Navigate(const std::string& url, int flags, int target_frame_name,
                const std::string& post_data, const std::string& headers) override;

  // Keeps the WebKitPolicyDecision of the navigation being decided (a
  // reference) and answers it when the Decision is called, or ignores it
  // when the Decision is dropped uncalled. It counts as replaced once the
  // view has started another top-level load ("load-changed" STARTED) or
  // another navigation was kept.
  Decision DeferDecision() override;

  void GoBack() override;
  void GoForward() override;
  void Reload() override;
  std::string CurrentUrl() const override;
  void RunScript(const std::string& script, ScriptDone done) override;
  void ShowErrorPage(const std::string& url, const std::string& html) override;

 private:
  // What the page's script told of a form post or a link it activated.
  struct PageReport {
    std::string action;
    bool form = false;
    std::optional<std::string> body;  // none: a link, or fields it could not read
    bool main_frame = false;
    std::string page_url;
  };
  // The post that Navigate started, until its submission is decided.
  struct PendingPost {
    std::string url;
    std::string body;
    unsigned serial = 0;
    bool page_loading = false;  // its own page is being loaded
  };
  // A page's navigation to a new window, started again in this view.
  struct CarriedNavigation {
    std::string url;
    NavigationSource source;
  };
  struct PostScriptCall {
    WebKitBrowser* browser;
    unsigned serial;
  };

  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                              gpointer self);
  static void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  void AnswerSchemeRequest(WebKitURISchemeRequest* request);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void OnPostScriptDone(GObject* view, GAsyncResult* result, gpointer call);
  static void OnScriptDone(GObject* view, GAsyncResult* result, gpointer done);
  static gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                               GError* error, gpointer self);

  void LoadPostPage();
  bool DecideNavigation(WebKitNavigationPolicyDecision* decision, bool new_window);
  std::optional<PageReport> TakeReport(const std::string& url, bool form);

  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<WebKitWebView> view_;
  std::deque<PageReport> reports_;
  std::optional<PendingPost> pending_post_;
  std::optional<CarriedNavigation> carried_;
  std::string committed_url_;  // of the page on show in the top-level frame
  // The decision that BeforeNavigate2 is being raised for, and whether its
  // handler kept it for later.
  WebKitPolicyDecision* deciding_ = nullptr;
  bool deferred_ = false;
  bool deciding_users_ = false;  // it is the program's or the user's navigation
  // The kept decisions of the program's or the user's navigations not yet
  // answered; shared with them.
  std::shared_ptr<unsigned> users_waiting_ = std::make_shared<unsigned>(0);
  // The address of the load the program asked for last (Navigate, GoBack,
  // GoForward, Reload), until its navigation is decided.
  std::optional<std::string> program_load_;
  // The top-level loads started and the navigations kept so far; shared
  // with the kept decisions, which it tells whether they were replaced.
  std::shared_ptr<unsigned> top_level_changes_ = std::make_shared<unsigned>(0);
  unsigned post_serial_ = 0;
  std::optional<std::string> error_page_url_;  // until its load is decided
  std::optional<std::string> vouched_post_;    // the URL of our post, until its request
  std::optional<std::string> top_level_load_;  // the URL the view's load started, until its request
  std::string last_used_url_;                  // of the navigation let go last
  std::map<std::string, SchemeHandler> schemes_;
};

}  // namespace kelvanis
