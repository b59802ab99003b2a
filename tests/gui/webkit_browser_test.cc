// The WebKitGTK adapter alone, on a real view under Xvfb: the event sees
// every navigation with the exact body of form posts, cancelling stops a
// navigation, Navigate with a body makes a real POST, and the window's part
// of the interface (scripts, page dialogs) answers as it says.
#include "browser/webkit/webkit_browser.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "codec/form_fields.h"
#include "tests/gui/gui_support.h"

namespace kelvanis {
namespace {

using gui_test::EvalJs;
using gui_test::RunUntil;
using gui_test::WaitForPage;

struct Event {
  std::string url;
  std::optional<std::string> body;
  NavigationSource source;
};

struct Request {
  std::string method;
  std::string url;
  std::string body;
  RequestTrust trust;
};

constexpr char kFormPage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<form id="post" method="post" action="post.py">
<input name="title" id="title"><textarea name="desc" id="desc"></textarea>
<input type="submit" id="send" name="send" value="ok"></form>
<form id="get" method="get" action="get.py"><input name="q" id="q"></form>
<a id="blank" href="target.html" target="_blank">new window</a>
<a id="blocked" href="blocked.html">blocked</a>
</body></html>)";

class WebKitBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_.RegisterScheme("kelvanis", [this](const std::string& method, const std::string& url,
                                               const std::string& body, const RequestTrust& trust) {
      requests_.push_back({method, url, body, trust});
      if (url.find("/throw-error") != std::string::npos) throw std::runtime_error("broken page");
      if (url.find("/throw-other") != std::string::npos) throw 7;
      if (auto extra = pages_.find(url); extra != pages_.end()) return extra->second;
      std::string page = kFormPage;
      if (url.find("/frames") != std::string::npos) {
        page = "<!DOCTYPE html><iframe src=\"kelvanis://t/inner.html\"></iframe>";
      } else if (url.find("/form") == std::string::npos) {
        page = "<!DOCTYPE html><meta charset=utf-8><p id=done>done</p>";
      }
      return SchemeResponse{200, "text/html; charset=UTF-8", page};
    });
    browser_.SetOnBeforeNavigate2([this](const std::string& url,
                                         const std::optional<std::string>& body,
                                         const NavigationSource& source, bool& cancel) {
      events_.push_back({url, body, source});
      if (url.find("blocked") != std::string::npos) cancel = true;
      if (url.find("intercept.py") != std::string::npos) {
        browser_.Navigate("kelvanis://t/view.py", 0, 0, "id=7&title=" + body.value_or(""),
                          "Content-Type: application/x-www-form-urlencoded\r\n");
        cancel = true;
      }
    });
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "adapter");
    gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
    gtk_container_add(GTK_CONTAINER(window_), browser_.widget());
    gtk_widget_show_all(window_);
  }

  void TearDown() override { gtk_widget_destroy(window_); }

  WebKitWebView* view() { return browser_.view(); }

  void LoadForm() {
    browser_.Navigate("kelvanis://t/form");
    ASSERT_TRUE(WaitForPage(view(), "kelvanis://t/form"));
    events_.clear();
    requests_.clear();
  }

  const Request* FindRequest(const std::string& part) {
    for (const Request& r : requests_) {
      if (r.url.find(part) != std::string::npos) return &r;
    }
    return nullptr;
  }

  bool WaitForRequest(const std::string& part) {
    return RunUntil([&] { return FindRequest(part) != nullptr; });
  }

  // Presses Return in the focused element, as the keyboard would.
  void PressReturn() {
    GdkWindow* gdk_window = gtk_widget_get_window(browser_.widget());
    GdkDisplay* display = gdk_window_get_display(gdk_window);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkKeymapKey* keys = nullptr;
    gint n_keys = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Return, &keys,
                                      &n_keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->key.window = GDK_WINDOW(g_object_ref(gdk_window));
      event->key.send_event = FALSE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.keyval = GDK_KEY_Return;
      event->key.hardware_keycode = n_keys > 0 ? keys[0].keycode : 36;
      gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    g_free(keys);
  }

  // Loads `html` as the page at `url` and forgets the events so far.
  void LoadPage(const std::string& url, const std::string& html,
                const std::string& type = "text/html; charset=UTF-8") {
    pages_[url] = SchemeResponse{200, type, html};
    browser_.Navigate(url);
    ASSERT_TRUE(WaitForPage(view(), url));
    events_.clear();
    requests_.clear();
  }

  WebKitBrowser browser_;
  std::map<std::string, SchemeResponse> pages_;  // served before the defaults
  GtkWidget* window_ = nullptr;
  std::vector<Event> events_;
  std::vector<Request> requests_;
};

// The values hold an ampersand, an equals sign, a plus, a percent sign and
// Japanese text, so the body is only right if nothing re-encodes it.
TEST_F(WebKitBrowserTest, FormPostBodyReachesTheEventAsSent) {
  const std::string expected = "title=a+b%26c%3D%E3%81%82&desc=x%2By%25";
  struct Way {
    const char* name;
    const char* script;
    std::string body;
  };
  const Way ways[] = {
      {"button", "document.getElementById('send').click()", expected + "&send=ok"},
      // Enter submits with the form's default button.
      {"enter", "document.getElementById('title').focus()", expected + "&send=ok"},
      {"script", "document.getElementById('post').submit()", expected},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    LoadForm();
    EvalJs(view(),
           "document.getElementById('title').value = 'a b&c=\u3042';"
           "document.getElementById('desc').value = 'x+y%';");
    gtk_widget_grab_focus(browser_.widget());
    EvalJs(view(), way.script);
    if (std::string(way.name) == "enter") PressReturn();
    ASSERT_TRUE(WaitForRequest("post.py"));
    const Request* request = FindRequest("post.py");
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->body, way.body);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].url, "kelvanis://t/post.py");
    EXPECT_EQ(events_[0].body, std::optional<std::string>(way.body));
  }
}

// Whatever the form's enctype or the page's encoding, the event gets the
// form's fields as UTF-8 form-urlencoded pairs, line breaks as CR LF and a
// file as its name.
TEST_F(WebKitBrowserTest, EveryFormPostArrivesAsUtf8Pairs) {
  const std::string fields =
      "<input name=title value=\"\x82\xA0 a&amp;b\"><textarea name=desc>x+y%&#10;2</textarea>"
      "<input type=file name=f>";
  struct Case {
    const char* name;
    std::string type;
    std::string form;
  };
  const Case cases[] = {
      {"shift_jis", "text/html; charset=Shift_JIS", "<form method=post action=post.py>"},
      {"multipart", "text/html; charset=Shift_JIS",
       "<form method=post enctype=multipart/form-data action=post.py>"},
      {"text/plain", "text/html; charset=Shift_JIS",
       "<form method=post enctype=text/plain action=post.py>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadPage("kelvanis://t/encoded", c.form + fields + "</form>", c.type);
    EvalJs(view(), "document.forms[0].requestSubmit()");
    ASSERT_TRUE(WaitForRequest("post.py"));
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].body,
              std::optional<std::string>("title=%E3%81%82+a%26b&desc=x%2By%25%0D%0A2&f="));
    EXPECT_FALSE(events_[0].source.body_unknown);
  }
}

// The event tells who started a navigation: a script or the user's key, in
// the top-level page or in a frame, and from which page. Page scripts
// cannot see the channel that reports forms.
TEST_F(WebKitBrowserTest, EventTellsWhoStartedANavigation) {
  LoadForm();
  EXPECT_EQ(EvalJs(view(),
                   "typeof (window.webkit && window.webkit.messageHandlers &&"
                   " window.webkit.messageHandlers.kelvanisFormPost)"),
            "undefined");
  // The page's own timer; a script the test runs would count as the user's.
  pages_["kelvanis://t/self"] = SchemeResponse{
      200, "text/html; charset=UTF-8",
      "<form method=post action=post.py><input name=a value=1></form>"
      "<script>setTimeout(function () { document.forms[0].submit(); }, 300);</script>"};
  events_.clear();
  browser_.Navigate("kelvanis://t/self");
  ASSERT_TRUE(WaitForRequest("post.py"));
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1].url, "kelvanis://t/post.py");
  EXPECT_FALSE(events_[1].source.user_gesture);
  EXPECT_TRUE(events_[1].source.main_frame);
  EXPECT_EQ(events_[1].source.page_url, "kelvanis://t/self");

  LoadForm();
  gtk_widget_grab_focus(browser_.widget());
  EvalJs(view(), "document.getElementById('title').focus()");
  PressReturn();
  ASSERT_TRUE(WaitForRequest("post.py"));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_TRUE(events_[0].source.user_gesture);
  EXPECT_TRUE(events_[0].source.main_frame);
  EXPECT_EQ(events_[0].source.page_url, "kelvanis://t/form");

  // A link of the top page.
  LoadForm();
  EvalJs(view(), "document.getElementById('blocked').click()");
  ASSERT_TRUE(RunUntil([&] { return !events_.empty(); }));
  EXPECT_TRUE(events_[0].source.main_frame);
  EXPECT_EQ(events_[0].source.page_url, "kelvanis://t/form");
  EXPECT_FALSE(events_[0].body.has_value());

  // A form in a frame, and a form of the top page aimed at a frame.
  struct Case {
    const char* name;
    std::string html;
    std::string submit;
    std::string page;
  };
  const Case cases[] = {
      {"in a frame", "<iframe src=\"kelvanis://t/form\"></iframe>",
       "document.querySelector('iframe').contentDocument.getElementById('post').submit()",
       "kelvanis://t/form"},
      {"aimed at a frame",
       "<iframe name=f src=\"kelvanis://t/done\"></iframe>"
       "<form method=post action=post.py target=f><input name=a value=1></form>",
       "document.forms[0].submit()", "kelvanis://t/outer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadPage("kelvanis://t/outer", c.html);
    ASSERT_TRUE(
        RunUntil([&] { return EvalJs(view(), "frames[0].document.readyState") == "complete"; }));
    EvalJs(view(), c.submit);
    ASSERT_TRUE(WaitForRequest("post.py"));
    ASSERT_FALSE(events_.empty());
    EXPECT_FALSE(events_.back().source.main_frame);
    EXPECT_EQ(events_.back().source.page_url, c.page);
    EXPECT_TRUE(events_.back().body.has_value());
  }
}

// The start page is a file:// page; its posts are reported the same way.
TEST_F(WebKitBrowserTest, FormPostFromAFilePage) {
  gui_test::TempDir dir;
  gui_test::WriteFile(dir.path() / "form.html",
                      "<!DOCTYPE html><meta charset=utf-8><form method=post "
                      "action=\"kelvanis://t/post.py\"><input name=key value=\"\u591c\u666f a&b\">"
                      "</form>");
  std::string url = "file://" + (dir.path() / "form.html").string();
  browser_.Navigate(url);
  ASSERT_TRUE(WaitForPage(view(), "form.html"));
  events_.clear();
  EvalJs(view(), "document.forms[0].submit()");
  ASSERT_TRUE(WaitForRequest("post.py"));
  EXPECT_EQ(FindRequest("post.py")->body, "key=%E5%A4%9C%E6%99%AF+a%26b");
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].body, std::optional<std::string>("key=%E5%A4%9C%E6%99%AF+a%26b"));
}

// A handler that throws still ends its request, and nothing reaches GLib: a
// std::exception as a 500 page that names it, anything else as a failed
// load.
TEST_F(WebKitBrowserTest, ThrowingSchemeHandlerEndsTheRequest) {
  browser_.Navigate("kelvanis://t/throw-error");
  ASSERT_TRUE(WaitForPage(view(), "kelvanis://t/throw-error"));
  EXPECT_EQ(EvalJs(view(), "document.body.textContent"), "broken page");

  bool failed = false;
  g_signal_connect(view(), "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*,
                                  gpointer data) -> gboolean {
                     if (std::string(uri).find("/throw-other") != std::string::npos) {
                       *static_cast<bool*>(data) = true;
                     }
                     return TRUE;
                   }),
                   &failed);
  browser_.Navigate("kelvanis://t/throw-other");
  EXPECT_TRUE(RunUntil([&] { return failed; }));
  g_signal_handlers_disconnect_by_data(view(), &failed);
}

TEST_F(WebKitBrowserTest, GetNavigationsCarryNoBody) {
  LoadForm();
  EvalJs(view(),
         "document.getElementById('q').value = 'x y'; document.getElementById('get').submit()");
  ASSERT_TRUE(WaitForRequest("get.py"));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].url, "kelvanis://t/get.py?q=x+y");
  EXPECT_FALSE(events_[0].body.has_value());

  browser_.Navigate("kelvanis://t/plain.html");
  ASSERT_TRUE(WaitForPage(view(), "plain.html"));
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_FALSE(events_[1].body.has_value());
}

TEST_F(WebKitBrowserTest, CancelledNavigationDoesNotHappen) {
  LoadForm();
  EvalJs(view(), "document.getElementById('blocked').click()");
  ASSERT_TRUE(RunUntil([&] { return !events_.empty(); }));
  // Refused as the event returns; a load let through would ask for its
  // page a moment later, after a round trip to the web process.
  EvalJs(view(), "true");
  gui_test::Drain();
  gui_test::RunFor(200);
  EXPECT_EQ(events_[0].url, "kelvanis://t/blocked.html");
  EXPECT_EQ(FindRequest("blocked"), nullptr);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), "kelvanis://t/form");
}

// A handler that intercepts a post and navigates with a body from inside
// the event: the target gets a POST, and both navigations raise the event.
TEST_F(WebKitBrowserTest, NavigateWithBodyFromInsideTheEvent) {
  LoadForm();
  EvalJs(view(),
         "var f = document.getElementById('post'); f.action = 'intercept.py';"
         "document.getElementById('title').value = 'a+b'; f.submit()");
  ASSERT_TRUE(WaitForRequest("view.py"));
  EXPECT_EQ(FindRequest("intercept.py"), nullptr);
  const Request* request = FindRequest("view.py");
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(FieldValue(ParseFormFields(request->body), "id"), "7");
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].url, "kelvanis://t/intercept.py");
  EXPECT_EQ(events_[1].url, "kelvanis://t/view.py");
  ASSERT_TRUE(events_[1].body.has_value());
  ASSERT_TRUE(WaitForPage(view(), "view.py"));
  // The posting page left no history entry: back leads to the form.
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view());
  EXPECT_EQ(g_list_length(webkit_back_forward_list_get_back_list(history)), 1u);
  WebKitBackForwardListItem* back = webkit_back_forward_list_get_back_item(history);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(webkit_back_forward_list_item_get_uri(back)), "kelvanis://t/form");
}

// Every byte value, Japanese UTF-8, and the characters that urlencoding
// treats specially must arrive at a real HTTP server as the same pairs.
TEST_F(WebKitBrowserTest, NavigateWithBodyPostsTheSamePairsOverHttp) {
  gui_test::TempDir dir;
  std::string log = (dir.path() / "requests.log").string();
  gui_test::Child server;
  std::string port;
  ASSERT_TRUE(gui_test::StartRecordingServer(server, log, &port));
  std::string all_bytes;
  for (int b = 1; b < 256; ++b) {
    if (b != '\r' && b != '\n') all_bytes += static_cast<char>(b);
  }
  std::string encoded;
  for (unsigned char c : all_bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    encoded += '%';
    encoded += kHex[c >> 4];
    encoded += kHex[c & 15];
  }
  const std::string body =
      "id=12&title=%E3%81%82+b%26c%2B%25&raw=" + encoded + "&crlf=a%0D%0Ab&nul=x%00y&rout=";
  LoadForm();
  std::string url = "http://127.0.0.1:" + port + "/py/p/view.py";
  browser_.Navigate(url, 0, 0, body, "Content-Type: application/x-www-form-urlencoded\r\n");
  ASSERT_TRUE(WaitForPage(view(), "/py/p/view.py"));
  ASSERT_TRUE(RunUntil([&] { return !gui_test::ReadFile(log).empty(); }));
  std::string line = gui_test::ReadFile(log);
  // One POST, form-urlencoded; its pairs decode to the bytes given.
  EXPECT_EQ(gui_test::LoggedField(line, "method"), "POST");
  EXPECT_EQ(gui_test::LoggedField(line, "content_type"), "application/x-www-form-urlencoded");
  const std::string received = gui_test::LoggedBody(line);
  EXPECT_EQ(ParseFormFields(received), ParseFormFields(body)) << received;
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].url, url);
  EXPECT_EQ(events_[0].body, std::optional<std::string>(body));
}

// With no page on show the post comes from a page of the adapter's own,
// which raises no event and leaves no history entry.
TEST_F(WebKitBrowserTest, NavigateWithBodyInAnEmptyView) {
  browser_.Navigate("kelvanis://t/view.py", 0, 0, "title=%E3%81%82&x=1",
                    "Content-Type: application/x-www-form-urlencoded\r\n");
  ASSERT_TRUE(WaitForRequest("view.py"));
  const Request* request = FindRequest("view.py");
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->body, "title=%E3%81%82&x=1");
  ASSERT_TRUE(WaitForPage(view(), "view.py"));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].body, std::optional<std::string>("title=%E3%81%82&x=1"));
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view());
  EXPECT_EQ(g_list_length(webkit_back_forward_list_get_back_list(history)), 0u);
}

TEST_F(WebKitBrowserTest, FrameAndNewWindowNavigationsRaiseTheEvent) {
  browser_.Navigate("kelvanis://t/frames");
  ASSERT_TRUE(WaitForRequest("inner.html"));
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1].url, "kelvanis://t/inner.html");

  LoadForm();
  EvalJs(view(), "document.getElementById('blank').click()");
  ASSERT_TRUE(WaitForPage(view(), "target.html"));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].url, "kelvanis://t/target.html");
}

// RunScript answers with the value as JSON, or none where there is no
// value to give, and runs apart from the page's own scripts.
TEST_F(WebKitBrowserTest, RunScriptGivesItsValueAsJsonApartFromThePage) {
  LoadPage("kelvanis://t/script",
           "<!DOCTYPE html><script>var secret = 'page';</script>"
           "<p id=text>the page</p>");
  struct Case {
    const char* script;
    std::optional<std::string> json;
  };
  const Case cases[] = {
      {"document.getElementById('text').textContent", "\"the page\""},
      {"typeof secret", "\"undefined\""},  // the page's variables are not its
      {"1 + 1 === 2", "true"},
      {"({a: [1, null]})", "{\"a\":[1,null]}"},
      {"undefined", std::nullopt},
      {"throw new Error('no')", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::optional<std::string>> answer;
    browser_.RunScript(c.script, [&](const std::optional<std::string>& json) { answer = json; });
    ASSERT_TRUE(RunUntil([&] { return answer.has_value(); })) << c.script;
    EXPECT_EQ(*answer, c.json) << c.script;
  }
}

// A page's dialog reaches the handler with its kind and texts; the page
// gets the answer given, and no for a reply dropped unanswered.
TEST_F(WebKitBrowserTest, PageDialogsGetTheReplyAndNoWhenItIsDropped) {
  LoadPage("kelvanis://t/ask", "<!DOCTYPE html><p id=answer></p>");
  std::vector<ScriptDialog> dialogs;
  Browser::ScriptDialogReply pending;
  browser_.SetOnScriptDialog([&](const ScriptDialog& dialog, Browser::ScriptDialogReply reply) {
    dialogs.push_back(dialog);
    pending = std::move(reply);  // answered later, as a dialog on screen is
    return true;
  });
  // Asks `question` from a page's timer and answers it, or drops the reply.
  auto ask = [&](const std::string& question, bool answer) {
    EvalJs(view(),
           "setTimeout(function () { document.getElementById('answer').textContent ="
           " String(" +
               question + "); }, 0)");
    EXPECT_TRUE(RunUntil([&] { return pending != nullptr; })) << question;
    Browser::ScriptDialogReply reply = std::exchange(pending, nullptr);
    if (answer && reply) reply(true, "typed");
    reply = nullptr;
    std::string text;
    RunUntil([&] {
      text = EvalJs(view(), "document.getElementById('answer').textContent");
      return !text.empty();
    });
    EvalJs(view(), "document.getElementById('answer').textContent = ''");
    return text;
  };
  EXPECT_EQ(ask("confirm('sure?')", true), "true");
  EXPECT_EQ(ask("prompt('name?', 'given')", true), "typed");
  EXPECT_EQ(ask("confirm('sure?')", false), "false");
  EXPECT_EQ(ask("prompt('name?', 'given')", false), "null");
  ASSERT_EQ(dialogs.size(), 4u);
  EXPECT_EQ(dialogs[0].kind, ScriptDialog::Kind::kConfirm);
  EXPECT_EQ(dialogs[0].message, "sure?");
  EXPECT_EQ(dialogs[0].page_url, "kelvanis://t/ask");
  EXPECT_EQ(dialogs[1].kind, ScriptDialog::Kind::kPrompt);
  EXPECT_EQ(dialogs[1].default_text, "given");
  browser_.SetOnScriptDialog(nullptr);
}

// A request body is read whole or not at all: a stream that fails after
// some bytes gives no body, never the shorter one.
TEST(ReadRequestBodyTest, AFailedReadGivesNoBody) {
  EXPECT_EQ(ReadRequestBody(nullptr), std::optional<std::string>(""));
  const std::string whole(20000, 'a');
  auto stream_of = [](const std::string& bytes) {
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GInputStream* memory = g_memory_input_stream_new_from_bytes(data);
    g_bytes_unref(data);
    // A converter that fails on the first byte that is not UTF-8.
    GCharsetConverter* converter = g_charset_converter_new("UTF-8", "UTF-8", nullptr);
    GInputStream* stream = g_converter_input_stream_new(memory, G_CONVERTER(converter));
    g_object_unref(converter);
    g_object_unref(memory);
    return stream;
  };
  GInputStream* good = stream_of(whole);
  EXPECT_EQ(ReadRequestBody(good), std::optional<std::string>(whole));
  g_object_unref(good);
  GInputStream* broken = stream_of(whole + "\xFF\xFE" + whole);
  EXPECT_EQ(ReadRequestBody(broken), std::nullopt);
  g_object_unref(broken);
}

}  // namespace
}  // namespace kelvanis
