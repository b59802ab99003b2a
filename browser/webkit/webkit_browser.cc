#include "browser/webkit/webkit_browser.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "browser/webkit/post_page.h"
#include "browser/webkit/webkit_scripts.h"
#include "codec/form.h"
#include "script/names.h"

namespace kelvanis {
namespace {

constexpr size_t kMaxReports = 32;
constexpr char kPostWorld[] = "kelvanis-post";
// The world of the report script: page scripts neither see its channel nor
// share its objects.
constexpr char kReportWorld[] = "kelvanis-report";
// The world of the scripts the program runs through RunScript.
constexpr char kProgramWorld[] = "kelvanis-window";

std::string StringProperty(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return std::string();
  g_autofree char* text = jsc_value_to_string(value.get());
  return text ? text : "";
}

bool BoolProperty(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  return value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
}

// A ScriptDialog's Reply: answers the page's dialog once, and no when
// dropped unanswered.
struct DialogAnswer {
  WebKitScriptDialog* dialog;
  bool answered = false;
  explicit DialogAnswer(WebKitScriptDialog* d) : dialog(webkit_script_dialog_ref(d)) {}
  DialogAnswer(const DialogAnswer&) = delete;
  DialogAnswer& operator=(const DialogAnswer&) = delete;
  ~DialogAnswer() {
    if (!answered) webkit_script_dialog_close(dialog);  // the page's no
    webkit_script_dialog_unref(dialog);
  }
  void Answer(bool yes, const std::string& text) {
    if (std::exchange(answered, true)) return;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, yes);
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Without a text the prompt answers null, as for Cancel.
        if (yes) webkit_script_dialog_prompt_set_text(dialog, text.c_str());
        break;
      case WEBKIT_SCRIPT_DIALOG_ALERT:
        break;
    }
    webkit_script_dialog_close(dialog);
  }
};

// Two spellings of one address: the browser escapes what the program may
// have written plainly (spaces, non-ASCII folder names).
bool SameAddress(const std::string& a, const std::string& b) {
  return a == b || DecodeFormText(a) == DecodeFormText(b);
}

void FinishWithError(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
}

}  // namespace

std::optional<std::string> ReadRequestBody(GInputStream* stream) {
  std::string data;
  if (!stream) return data;
  char buffer[8192];
  for (;;) {
    gsize read = 0;
    if (!g_input_stream_read_all(stream, buffer, sizeof buffer, &read, nullptr, nullptr)) {
      return std::nullopt;
    }
    data.append(buffer, read);
    if (read < sizeof buffer) return data;
  }
}

WebKitBrowser::WebKitBrowser()
    // Ephemeral: cookies, storage and cache live in memory only, so the
    // program writes no website data of WebKit's anywhere.
    : context_(webkit_web_context_new_ephemeral()),
      content_manager_(webkit_user_content_manager_new()),
      cancellable_(g_cancellable_new()) {
  // The report script (report.js), at document start into every frame, in
  // kReportWorld with its channel.
  const std::string message_signal =
      std::string("script-message-received::") + names::kReportChannel;
  g_signal_connect(content_manager_.get(), message_signal.c_str(),
                   G_CALLBACK(&WebKitBrowser::OnScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler_in_world(
      content_manager_.get(), names::kReportChannel, kReportWorld);
  g_autoptr(WebKitUserScript) script = webkit_user_script_new_for_world(
      scripts::kReport, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kReportWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_.get(), script);

  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), FALSE);
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                            "user-content-manager", content_manager_.get(),
                                            "settings", settings.get(), nullptr));
  view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(&WebKitBrowser::OnDecidePolicy), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(&WebKitBrowser::OnLoadChanged), this);
  g_signal_connect(view_.get(), "load-failed", G_CALLBACK(&WebKitBrowser::OnLoadFailed), this);
  g_signal_connect(view_.get(), "script-dialog", G_CALLBACK(&WebKitBrowser::OnScriptDialog), this);
}

WebKitBrowser::~WebKitBrowser() {
  g_cancellable_cancel(cancellable_.get());
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
  webkit_web_view_stop_loading(view_.get());
}

void WebKitBrowser::RegisterScheme(const std::string& scheme, SchemeHandler handler) {
  schemes_[scheme] = std::move(handler);
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(),
                                         &WebKitBrowser::OnSchemeRequest, this, nullptr);
}

void WebKitBrowser::Navigate(const std::string& url) {
  pending_post_.reset();
  carried_.reset();
  program_load_ = url;
  webkit_web_view_load_uri(view_.get(), url.c_str());
}

void WebKitBrowser::Navigate(const std::string& url, int /*flags*/, int /*target_frame_name*/,
                             const std::string& post_data, const std::string& /*headers*/) {
  unsigned serial = ++post_serial_;
  pending_post_ = PendingPost{url, post_data, serial, false};
  carried_.reset();
  const char* current = webkit_web_view_get_uri(view_.get());
  if (!current || !*current) {
    LoadPostPage();
    return;
  }
  // The form is submitted from the page on show, in a script world of its
  // own, so the post becomes the next history entry after that page.
  std::string script = BuildPostScript(url, post_data);
  auto call = std::make_unique<PostScriptCall>(PostScriptCall{this, serial});
  webkit_web_view_evaluate_javascript(
      view_.get(), script.c_str(), static_cast<gssize>(script.size()), kPostWorld, nullptr,
      cancellable_.get(), &WebKitBrowser::OnPostScriptDone, call.release());
}

void WebKitBrowser::GoBack() {
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view_.get());
  if (WebKitBackForwardListItem* item = webkit_back_forward_list_get_back_item(history)) {
    program_load_ = webkit_back_forward_list_item_get_uri(item);
  }
  webkit_web_view_go_back(view_.get());
}

void WebKitBrowser::GoForward() {
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view_.get());
  if (WebKitBackForwardListItem* item = webkit_back_forward_list_get_forward_item(history)) {
    program_load_ = webkit_back_forward_list_item_get_uri(item);
  }
  webkit_web_view_go_forward(view_.get());
}

void WebKitBrowser::Reload() {
  program_load_ = CurrentUrl();
  webkit_web_view_reload(view_.get());
}

std::string WebKitBrowser::CurrentUrl() const {
  const char* uri = webkit_web_view_get_uri(view_.get());
  return uri ? uri : "";
}

void WebKitBrowser::RunScript(const std::string& script, ScriptDone done) {
  // The browser's cancellable ends the call when the browser goes, and
  // `done` is then dropped uncalled.
  webkit_web_view_evaluate_javascript(
      view_.get(), script.c_str(), static_cast<gssize>(script.size()), kProgramWorld, nullptr,
      cancellable_.get(), &WebKitBrowser::OnScriptDone, new ScriptDone(std::move(done)));
}

void WebKitBrowser::OnScriptDone(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScriptDone> done(static_cast<ScriptDone*>(data));
  g_autoptr(GError) error = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) || !*done) return;
  std::optional<std::string> json;
  if (value && !jsc_value_is_undefined(value.get())) {
    g_autofree char* text = jsc_value_to_json(value.get(), 0);
    if (text) json = text;
  }
  (*done)(json);
}

gboolean WebKitBrowser::OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* script,
                                       gpointer self) {
  ScriptDialog dialog;
  switch (webkit_script_dialog_get_dialog_type(script)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      dialog.kind = ScriptDialog::Kind::kAlert;
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      dialog.kind = ScriptDialog::Kind::kConfirm;
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      dialog.kind = ScriptDialog::Kind::kPrompt;
      const char* text = webkit_script_dialog_prompt_get_default_text(script);
      dialog.default_text = text ? text : "";
      break;
    }
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      dialog.kind = ScriptDialog::Kind::kBeforeUnload;
      break;
    default:
      return FALSE;  // a kind this program does not know: WebKit's own
  }
  if (dialog.kind != ScriptDialog::Kind::kBeforeUnload) {
    const char* message = webkit_script_dialog_get_message(script);
    dialog.message = message ? message : "";
  }
  const char* uri = webkit_web_view_get_uri(view);
  dialog.page_url = uri ? uri : "";
  auto answer = std::make_shared<DialogAnswer>(script);
  bool taken = true;  // a handler that threw has dropped its Reply: no
  try {               // nothing may reach GLib
    taken = static_cast<WebKitBrowser*>(self)->RaiseScriptDialog(
        dialog, [answer](bool yes, const std::string& text) { answer->Answer(yes, text); });
  } catch (...) {
  }
  if (!taken) answer->answered = true;  // WebKit's own dialog answers it
  return taken;
}

gboolean WebKitBrowser::OnLoadFailed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* uri,
                                     GError* error, gpointer self) {
  // A load that the program or the user stopped is no failure.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)) {
    return FALSE;
  }
  return static_cast<WebKitBrowser*>(self)->RaiseLoadFailed(uri ? uri : "",
                                                            error ? error->message : "");
}

void WebKitBrowser::ShowErrorPage(const std::string& url, const std::string& html) {
  pending_post_.reset();
  error_page_url_ = url;
  webkit_web_view_load_alternate_html(view_.get(), html.c_str(), url.c_str(), nullptr);
}

void WebKitBrowser::LoadPostPage() {
  pending_post_->page_loading = true;
  std::string page = BuildPostPage(pending_post_->url, pending_post_->body);
  // The page takes the target's URL as its own, so its form is same-origin
  // with the target and its load is recognisable in "decide-policy".
  webkit_web_view_load_html(view_.get(), page.c_str(), pending_post_->url.c_str());
}

void WebKitBrowser::OnPostScriptDone(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PostScriptCall> call(static_cast<PostScriptCall*>(data));
  g_autoptr(GError) error = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
  if (!error) return;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the browser is gone
  // The page on show could not run the script: post from a page of our own.
  WebKitBrowser* browser = call->browser;
  if (browser->pending_post_ && browser->pending_post_->serial == call->serial) {
    browser->LoadPostPage();
  }
}

gboolean WebKitBrowser::OnDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's default
  }
  auto* browser = static_cast<WebKitBrowser*>(self);
  // A navigation that could not be decided does not happen: it may be one
  // the program had to stop. Nothing may reach GLib.
  bool use = false;
  WebKitPolicyDecision* outer = std::exchange(browser->deciding_, decision);
  const bool outer_deferred = std::exchange(browser->deferred_, false);
  const bool outer_user = std::exchange(browser->deciding_users_, false);
  try {
    use = browser->DecideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision),
                                    type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
  } catch (...) {
  }
  const bool deferred = std::exchange(browser->deferred_, outer_deferred);
  browser->deciding_ = outer;
  browser->deciding_users_ = outer_user;
  if (deferred) return TRUE;  // answered later through the Decision
  if (use) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

Browser::Decision WebKitBrowser::DeferDecision() {
  if (!deciding_ || deferred_) return nullptr;
  deferred_ = true;
  // Answers once; a decision dropped unanswered is ignored.
  struct Kept {
    GObjectPtr<WebKitPolicyDecision> decision;
    std::shared_ptr<unsigned> changes;
    unsigned changes_then = 0;
    // Counted in users_waiting while unanswered: the user's navigation.
    std::shared_ptr<unsigned> users_waiting;
    bool answered = false;
    void Answered() {
      answered = true;
      if (users_waiting) --*users_waiting;
      users_waiting.reset();
    }
    ~Kept() {
      if (users_waiting) --*users_waiting;
      if (!answered && decision) webkit_policy_decision_ignore(decision.get());
    }
  };
  auto kept = std::make_shared<Kept>();
  kept->decision = GObjectPtr<WebKitPolicyDecision>::Ref(deciding_);
  kept->changes = top_level_changes_;
  kept->changes_then = ++*top_level_changes_;
  if (deciding_users_) {
    kept->users_waiting = users_waiting_;
    ++*users_waiting_;
  }
  auto replaced = [kept] { return *kept->changes != kept->changes_then; };
  return Decision(
      [kept, replaced](bool cancel) {
        if (kept->answered) return;
        kept->Answered();
        // Letting a replaced navigation go now would put it over the page
        // that replaced it.
        if (cancel || replaced()) {
          webkit_policy_decision_ignore(kept->decision.get());
        } else {
          webkit_policy_decision_use(kept->decision.get());
        }
      },
      replaced);
}

bool WebKitBrowser::DecideNavigation(WebKitNavigationPolicyDecision* decision, bool new_window) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(decision);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri_text = webkit_uri_request_get_uri(request);
  std::string url = uri_text ? uri_text : "";
  WebKitNavigationType navigation_type = webkit_navigation_action_get_navigation_type(action);
  bool form = navigation_type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
              navigation_type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  if (error_page_url_ && *error_page_url_ == url && !new_window) {
    error_page_url_.reset();
    if (navigation_type == WEBKIT_NAVIGATION_TYPE_OTHER) return true;  // the error page itself
  }

  NavigationSource source;
  source.user_gesture = webkit_navigation_action_is_user_gesture(action);
  source.page_url = committed_url_;
  if (!new_window && program_load_ && SameAddress(*program_load_, url)) {
    source.program_started = true;
    program_load_.reset();
  }
  source.reloads_page = navigation_type == WEBKIT_NAVIGATION_TYPE_RELOAD &&
                        !source.program_started && SameAddress(url, committed_url_);
  source.history = navigation_type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
  std::optional<std::string> body;
  if (std::optional<PageReport> report = TakeReport(url, form)) {
    source.main_frame = report->main_frame;
    source.frame_known = true;
    source.page_url = std::move(report->page_url);
    body = std::move(report->body);
  }
  source.body_unknown = form && !body;

  if (pending_post_ && pending_post_->url == url && !new_window) {
    if (pending_post_->page_loading && navigation_type == WEBKIT_NAVIGATION_TYPE_OTHER) {
      pending_post_->page_loading = false;  // the posting page itself
      last_used_url_.clear();
      return true;
    }
    if (form) {
      // The program's own post; its request to the program's own scheme is
      // vouched for.
      body = std::move(pending_post_->body);
      pending_post_.reset();
      source = NavigationSource();
      source.program_started = true;
      vouched_post_ = url;
    }
  }
  if (carried_ && carried_->url == url && !new_window) {
    source = std::move(carried_->source);
    carried_.reset();
  }

  if (new_window) {
    // One window: the navigation happens here, raising the event once, as
    // the page that asked for it started it.
    if (body) {
      Navigate(url, 0, 0, *body, "Content-Type: application/x-www-form-urlencoded\r\n");
    } else {
      Navigate(url);
    }
    carried_ = CarriedNavigation{url, std::move(source)};
    return false;
  }
  // While a navigation of the user's waits for its decision, a page's own
  // navigations do not happen: none may take the window elsewhere first.
  deciding_users_ = source.program_started || source.user_gesture;
  if (!deciding_users_ && *users_waiting_ > 0) return false;
  const bool use = !RaiseBeforeNavigate2(url, body, source);
  if (use) last_used_url_ = url;
  return use;
}

std::optional<WebKitBrowser::PageReport> WebKitBrowser::TakeReport(const std::string& url,
                                                                   bool form) {
  auto matches = [&](const PageReport& report) {
    return report.action == url && report.form == form;
  };
  auto latest = std::find_if(reports_.rbegin(), reports_.rend(), matches);
  if (latest == reports_.rend()) return std::nullopt;
  PageReport report = std::move(*latest);
  // Older reports for the same URL belong to navigations that never
  // happened (cancelled by a later listener); drop them with this one.
  std::erase_if(reports_, matches);
  return report;
}

void WebKitBrowser::OnScriptMessage(WebKitUserContentManager* /*manager*/,
                                    WebKitJavascriptResult* result, gpointer self) {
  auto* browser = static_cast<WebKitBrowser*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_object(value)) return;
  PageReport report;
  report.action = StringProperty(value, "action");
  report.form = BoolProperty(value, "form");
  GObjectPtr<JSCValue> body(jsc_value_object_get_property(value, "body"));
  if (body && jsc_value_is_string(body.get())) report.body = StringProperty(value, "body");
  report.main_frame = BoolProperty(value, "main");
  report.page_url = StringProperty(value, "page");
  browser->reports_.push_back(std::move(report));
  while (browser->reports_.size() > kMaxReports) browser->reports_.pop_front();
}

void WebKitBrowser::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* browser = static_cast<WebKitBrowser*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_STARTED) {
    // Only the top-level page's loads are reported, right after their
    // navigation was let go (the view's URI is still the old page's) and
    // before their request.
    browser->top_level_load_ = browser->last_used_url_;
    ++*browser->top_level_changes_;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    browser->committed_url_ = uri ? uri : "";
    // The error page is on show, whether or not its load was decided: the
    // next navigation to its URL (the start page again) is the router's.
    if (browser->error_page_url_ && *browser->error_page_url_ == browser->committed_url_) {
      browser->error_page_url_.reset();
    }
    browser->top_level_load_.reset();
    browser->RaisePageShown(browser->committed_url_);
  }
}

void WebKitBrowser::OnSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
  // Nothing may reach GLib: a request that cannot be answered is finished
  // with an error, so the page's load ends.
  try {
    static_cast<WebKitBrowser*>(self)->AnswerSchemeRequest(request);
  } catch (...) {
    FinishWithError(request, G_IO_ERROR_FAILED, "the request could not be answered");
  }
}

void WebKitBrowser::AnswerSchemeRequest(WebKitURISchemeRequest* request) {
  auto handler = schemes_.find(webkit_uri_scheme_request_get_scheme(request));
  if (handler == schemes_.end()) {
    FinishWithError(request, G_IO_ERROR_NOT_FOUND, "unknown scheme");
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  GObjectPtr<GInputStream> body_stream(webkit_uri_scheme_request_get_http_body(request));
  std::optional<std::string> body = ReadRequestBody(body_stream.get());
  if (!body) {
    // Never a shorter body in place of the one sent: the request fails.
    FinishWithError(request, G_IO_ERROR_FAILED, "the request body could not be read");
    return;
  }
  const std::string url = webkit_uri_scheme_request_get_uri(request);
  const std::string http_method = method ? method : "GET";
  RequestTrust trust;
  if (top_level_load_ && *top_level_load_ == url) {
    trust.top_level = true;
    top_level_load_.reset();
  }
  if (vouched_post_ && *vouched_post_ == url && http_method == "POST") {
    trust.handoff = true;
    vouched_post_.reset();
  }
  SchemeResponse response;
  try {
    response = handler->second(http_method, url, *body, trust);
  } catch (const std::exception& e) {
    response = {500, "text/plain; charset=UTF-8", e.what(), {}};
  }
  g_autoptr(GBytes) bytes = g_bytes_new(response.body.data(), response.body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  GObjectPtr<WebKitURISchemeResponse> reply(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
  webkit_uri_scheme_response_set_status(reply.get(), response.status, nullptr);
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
  }
  if (!response.headers.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (!response.content_type.empty()) {
      soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes them
  }
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

}  // namespace kelvanis
