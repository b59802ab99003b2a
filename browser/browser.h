// The embedded browser as the program sees it: Navigate, in a plain and a
// post form, and the event BeforeNavigate2, raised before every navigation
// of the page or of its frames, also those the program starts; besides, what
// a window around it needs: going back, forward and reloading, the address
// on show, scripts run in a script world of the program's own, the page's
// dialogs, and the events of a page shown and of a load that failed.
//
// Implementations: the WebKitGTK adapter (browser/webkit/) and the test
// double (tests/). Nothing outside the adapter and the window that creates
// it includes a WebKit header.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvanis {

// Who started a navigation, as far as the browser can tell. A navigation
// the program started through Navigate has no user gesture.
struct NavigationSource {
  bool user_gesture = false;  // the user's click or key on a page started it
  bool main_frame = false;    // it was started in the top-level page and loads there
  std::string page_url;       // the page it was started from (UTF-8); "" when unknown
  // A form submission whose fields the browser could not read (a re-post,
  // a GET form): post_data is none although the form had fields.
  bool body_unknown = false;
  // The page told where the navigation was started and where it loads
  // (a link or a form it reported), so main_frame is known; otherwise
  // main_frame is false for want of knowing (a typed address, back and
  // forward, a script's location change, a frame's own load).
  bool frame_known = false;
  // The program itself started it (Navigate, GoBack, GoForward, Reload):
  // the window's menu, its keys, its own loads and posts.
  bool program_started = false;
  // A reload of the top-level page on show that the program did not ask
  // for (page_url is that page): the page's own script reloading it.
  bool reloads_page = false;
  // A move back or forward in the history (the browser's own, such as a
  // mouse's back button, or a page's history.back()).
  bool history = false;
};

// The answer to a request for a URL of a scheme that the program serves
// itself (the local service): an HTTP status, a content type, the body and
// any further response headers.
struct SchemeResponse {
  int status = 200;
  std::string content_type;  // e.g. "text/html; charset=UTF-8"
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers = {};  // name, value
};

// What the browser vouches for about a request to the program's own scheme.
// Nothing, unless it knows: a page cannot make a request look like this.
struct RequestTrust {
  bool handoff = false;    // the post the program itself started (Navigate with a body)
  bool top_level = false;  // the load of the window's top-level page, not a frame's or a script's
};

// A dialog a page's script opened (alert, confirm, prompt, or the question
// before leaving a page that asked for one).
struct ScriptDialog {
  enum class Kind { kAlert, kConfirm, kPrompt, kBeforeUnload };
  Kind kind = Kind::kAlert;
  std::string message;       // UTF-8; "" for kBeforeUnload, whose text is the program's
  std::string default_text;  // the text a prompt offers; "" for the others
  std::string page_url;      // the address on show when the page asked (UTF-8)
};

class Browser {
 public:
  // url: the navigation's URL as the browser holds it (UTF-8 bytes).
  // post_data: the body of a form post as the pairs of its fields in UTF-8,
  // form-urlencoded, whatever the form's encoding; for a post the program
  // started, exactly the body it gave. None for a navigation without a
  // body. source: who started it. cancel: false on entry; set it to stop
  // the navigation. A handler may call Navigate; that navigation raises the
  // event again, possibly before the outer call returns.
  using BeforeNavigate2Handler =
      std::function<void(const std::string& url, const std::optional<std::string>& post_data,
                         const NavigationSource& source, bool& cancel)>;

  virtual ~Browser() = default;

  // Starts loading `url` (UTF-8) and returns without waiting for the page.
  virtual void Navigate(const std::string& url) = 0;

  // Starts a POST of `post_data` to `url` with the extra request `headers`
  // ("Name: value\r\n" lines). flags and target_frame_name are always 0.
  virtual void Navigate(const std::string& url, int flags, int target_frame_name,
                        const std::string& post_data, const std::string& headers) = 0;

  // The answer to a navigation decided later: called once, with cancel true
  // to stop the navigation or false to let it go on. Replaced() tells
  // whether another navigation came since it was kept, one that the
  // top-level page began loading or that waits for its own Decision; a
  // replaced navigation is stopped whatever the answer, so that an older
  // page never loads over a newer one. An empty Decision is false.
  class Decision {
   public:
    Decision() = default;
    Decision(std::nullptr_t) {}
    Decision(std::function<void(bool cancel)> answer, std::function<bool()> replaced)
        : answer_(std::move(answer)), replaced_(std::move(replaced)) {}
    explicit operator bool() const { return static_cast<bool>(answer_); }
    void operator()(bool cancel) const { answer_(cancel); }
    bool Replaced() const { return replaced_ && replaced_(); }

   private:
    std::function<void(bool cancel)> answer_;
    std::function<bool()> replaced_;
  };

  // Called from within the BeforeNavigate2 handler only: keeps the
  // navigation being decided waiting until the returned Decision is called;
  // the event's cancel flag is then ignored. A Decision dropped uncalled
  // stops the navigation. Empty when this navigation cannot wait; the
  // handler then decides through its cancel flag as usual.
  virtual Decision DeferDecision() { return nullptr; }

  void SetOnBeforeNavigate2(BeforeNavigate2Handler handler) {
    on_before_navigate2_ = std::move(handler);
  }

  // The history and the page on show, as the browser's own buttons would
  // do it; going back or forward where the history ends does nothing.
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual void Reload() = 0;

  // Shows `html` (UTF-8), a page of the program's own that says why a page
  // could not be made or loaded, in place of `url`, which stays the
  // address: going back and forth keeps one history entry for it, a reload
  // loads `url` itself again, and its load raises no BeforeNavigate2.
  virtual void ShowErrorPage(const std::string& url, const std::string& html) = 0;

  // The address on show (UTF-8): the page shown, or the one being loaded
  // once its load has started; "" before the first.
  virtual std::string CurrentUrl() const = 0;

  // The value of a script as JSON text ("true", "\"text\"", "null"); none
  // when the script could not run, threw, or ended in a value JSON cannot
  // hold (undefined, a function).
  using ScriptDone = std::function<void(const std::optional<std::string>& json)>;

  // Runs `script` in the top-level page, in a script world of the
  // program's own: it sees the page's document, but no page script sees
  // its variables or can start it. The browser counts it as the user's
  // gesture, so run it only on the user's own action. `done`, when given,
  // is called once with the script's value, later, from the event loop;
  // never after the browser is gone.
  virtual void RunScript(const std::string& script, ScriptDone done = nullptr) = 0;

  // The answer to a page's dialog, called at most once: yes is OK (alert),
  // yes/no (confirm, leaving), or OK/Cancel (prompt, with the text typed).
  // The page waits for it; a Reply dropped uncalled answers no.
  using ScriptDialogReply = std::function<void(bool yes, const std::string& text)>;
  // Returns false to leave the dialog to the browser's own (drawn in the
  // page), with the Reply dropped unused.
  using ScriptDialogHandler = std::function<bool(const ScriptDialog& dialog, ScriptDialogReply)>;
  void SetOnScriptDialog(ScriptDialogHandler handler) { on_script_dialog_ = std::move(handler); }

  // A new page is on show in the top-level frame: its load was committed
  // (url: the address, UTF-8). Raised for the program's error pages too.
  using PageShownHandler = std::function<void(const std::string& url)>;
  void SetOnPageShown(PageShownHandler handler) { on_page_shown_ = std::move(handler); }

  // A load of the top-level page failed (url, and the browser's words for
  // why); not raised for a load stopped on purpose (a cancelled navigation,
  // one replaced by another, one handed to a plug-in). Without a handler
  // the browser shows its own error page.
  using LoadFailedHandler = std::function<void(const std::string& url, const std::string& reason)>;
  void SetOnLoadFailed(LoadFailedHandler handler) { on_load_failed_ = std::move(handler); }

 protected:
  // For implementations: raises the event and returns its cancel flag.
  bool RaiseBeforeNavigate2(const std::string& url, const std::optional<std::string>& post_data,
                            const NavigationSource& source) {
    bool cancel = false;
    if (on_before_navigate2_) on_before_navigate2_(url, post_data, source, cancel);
    return cancel;
  }
  // For implementations: whether a handler took the dialog.
  bool RaiseScriptDialog(const ScriptDialog& dialog, ScriptDialogReply reply) {
    return on_script_dialog_ && on_script_dialog_(dialog, std::move(reply));
  }
  void RaisePageShown(const std::string& url) {
    if (on_page_shown_) on_page_shown_(url);
  }
  // Returns whether a handler took the failure.
  bool RaiseLoadFailed(const std::string& url, const std::string& reason) {
    if (!on_load_failed_) return false;
    on_load_failed_(url, reason);
    return true;
  }

 private:
  BeforeNavigate2Handler on_before_navigate2_;
  ScriptDialogHandler on_script_dialog_;
  PageShownHandler on_page_shown_;
  LoadFailedHandler on_load_failed_;
};

}  // namespace kelvanis
