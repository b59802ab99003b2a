/*
 * Provides the helpers the desktop tests drive the program with: a private Xvfb display, loops
 * that turn the GLib main context until a condition holds or a deadline passes, script calls into
 * a web view that wait for their answer, real input sent through xdotool at screen points worked
 * out from GTK widgets, message-dialog lookup, screenshots, and a spawned child process with
 * optional captured stdout. Nearly every wait goes through RunUntil, so the window keeps handling
 * its events while a test waits, and the input helpers Drain afterwards so the events they caused
 * are handled before the test looks. StartXvfb sets DISPLAY, so it has to run before GTK opens a
 * display.
 */
#include "tests/gui/gui_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gdk/gdkx.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string_view>

// The test process's environment, handed on to Xvfb and, with additions, to each Child.
extern char** environ;

namespace kelvanis::gui_test {
namespace {

// Pid of the Xvfb that StartXvfb spawned; -1 when none runs, which makes StopXvfb do nothing.
pid_t xvfb_pid = -1;

using Clock = std::chrono::steady_clock;

// Whole milliseconds left until `deadline`, clamped at 0 so the result can be passed to poll as a
// timeout and compared with 0 as "expired"; 1.5 ms left gives 1, a passed deadline gives 0, never
// a negative number that poll would take as "wait forever".
int Remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  // Xvfb writes the display number it chose to the pipe.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The read end is closed in Xvfb so only this process reads it; the write end stays open there,
  // and its number is the -displayfd argument.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                        "1280x1024x24", "-nolisten",  "tcp",      "-noreset", nullptr};
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // This process drops its own copy of the write end, so once Xvfb closes its copy, read returns
  // end of file instead of the loop waiting out the deadline.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  xvfb_pid = pid;
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  auto deadline = Clock::now() + std::chrono::seconds(20);
  // Reads one byte at a time until a newline, end of file, a read error or 20 seconds; an answer
  // of "99\n" gives the number "99" and DISPLAY ":99".
  while (Remaining(deadline) > 0 && poll(&pfd, 1, Remaining(deadline)) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // No digits means Xvfb ended or never answered; the spawned process is still signalled and
  // reaped before reporting failure.
  if (number.empty()) {
    StopXvfb();
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  // Without it GTK could open the desktop's Wayland compositor instead of the private X display.
  unsetenv("WAYLAND_DISPLAY");
  return true;
}

void StopXvfb() {
  if (xvfb_pid <= 0) return;
  // Terminates and then waits for Xvfb with no time limit before forgetting its pid.
  kill(xvfb_pid, SIGTERM);
  waitpid(xvfb_pid, nullptr, 0);
  xvfb_pid = -1;
}

// Checks `done` before any iteration, so a condition already true returns at once; each round runs
// one non-blocking main-context iteration and sleeps 2 ms only when nothing was pending. At the
// deadline `done` is asked once more, so a condition met by the last iteration still counts.
bool RunUntil(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (Remaining(deadline) == 0) return done();
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

void RunFor(int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  // RunUntil's own limit is 1000 ms longer than `ms`, so the inner deadline, not RunUntil's, is
  // what ends the wait.
  RunUntil([&] { return Remaining(deadline) == 0; }, ms + 1000);
}

void Drain(int timeout_ms) {
  // A round trip to the X server first, so events caused by earlier requests (an xdotool click,
  // say) have arrived before the pending sources are dispatched.
  gdk_display_sync(gdk_display_get_default());
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Stops as soon as nothing is pending, without sleeping, or when `timeout_ms` runs out.
  while (g_main_context_pending(nullptr) && Remaining(deadline) > 0) {
    g_main_context_iteration(nullptr, FALSE);
  }
}

void WaitForNextSecond() {
  // By time(), which the program dates entries by: it may be a tick behind
  // the system clock.
  const std::time_t now = std::time(nullptr);
  // Gives up after 2 seconds; the result is not checked.
  RunUntil([&] { return std::time(nullptr) > now; }, 2000);
}

namespace {

using JsFinish = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);

// State shared by a script call and its callback: the finish function matching the call that was
// started, a done flag, and the result or error as text. It lives on the caller's stack, so the
// callback has to run before the caller returns.
struct JsCall {
  explicit JsCall(JsFinish finish) : finish(finish) {}
  JsFinish finish;
  bool done = false;
  std::string value;
  std::string error;
};

// Finishes the call with the stored finish function; with no value the error message is kept, or
// "no value" when there is no error. Undefined and null leave `value` empty, anything else is
// converted by JavaScriptCore, so the number 1 comes back as "1" and true as "true".
void OnJsDone(GObject* object, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<JsCall*>(data);
  GError* err = nullptr;
  JSCValue* value = call->finish(WEBKIT_WEB_VIEW(object), result, &err);
  if (!value) {
    call->error = err ? err->message : "no value";
    g_clear_error(&err);
  } else {
    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
      char* text = jsc_value_to_string(value);
      call->value = text ? text : "";
      g_free(text);
    }
    g_object_unref(value);
  }
  call->done = true;
}

// Waits for `call`, started with OnJsDone and `call` as its data.
std::string AwaitCall(JsCall& call, std::string* error, int timeout_ms) {
  if (!RunUntil([&] { return call.done; }, timeout_ms)) {
    // The callback still points at `call`: waiting for it without a limit
    // would hang, so keep iterating a little and report the timeout.
    RunUntil([&] { return call.done; }, 5000);
    if (error) *error = "timeout";
    // If even the extra five seconds brought no callback, the process aborts rather than return
    // and leave the callback pointing at a dead `call`.
    if (!call.done) abort();
    return std::string();
  }
  // Empty on success, since `error` is only set by the callback when no value came back.
  if (error) *error = call.error;
  return call.value;
}

}  // namespace

// Evaluates `script` as an expression in the main frame and returns its value as text;
// "document.title" returns the title, and an undefined result and a failed call both return "".
std::string EvalJs(WebKitWebView* view, const std::string& script, std::string* error,
                   int timeout_ms) {
  JsCall call(webkit_web_view_evaluate_javascript_finish);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, OnJsDone, &call);
  return AwaitCall(call, error, timeout_ms);
}

// Runs `body` as the body of an async function, so it may await and has to return its result; the
// text comes back once the returned promise settles.
std::string AwaitJs(WebKitWebView* view, const std::string& body, std::string* error,
                    int timeout_ms) {
  JsCall call(webkit_web_view_call_async_javascript_function_finish);
  webkit_web_view_call_async_javascript_function(view, body.c_str(),
                                                 static_cast<gssize>(body.size()), nullptr, nullptr,
                                                 nullptr, nullptr, OnJsDone, &call);
  return AwaitCall(call, error, timeout_ms);
}

// Ready means all three at once: the URI holds `part`, the view is not loading, and the document
// reports "complete"; each probe of readyState has its own 2-second limit inside the overall wait.
bool WaitForPage(WebKitWebView* view, const std::string& part, int timeout_ms) {
  return RunUntil(
      [&] {
        const char* uri = webkit_web_view_get_uri(view);
        return uri && std::string(uri).find(part) != std::string::npos &&
               !webkit_web_view_is_loading(view) &&
               EvalJs(view, "document.readyState", nullptr, 2000) == "complete";
      },
      timeout_ms);
}

// Only the resolved promise returns 'still', so a script error or a timeout reads as false.
bool WaitForScrollEnd(WebKitWebView* view, int timeout_ms) {
  // Resolves once scrollX and scrollY have kept their values for three
  // animation frames.
  return AwaitJs(view,
                 "await new Promise(function (done) {"
                 "  var last = '', still = 0;"
                 "  (function look() {"
                 "    var now = scrollX + ' ' + scrollY;"
                 "    still = now === last ? still + 1 : 0;"
                 "    last = now;"
                 "    if (still >= 3) done(); else requestAnimationFrame(look);"
                 "  })();"
                 "});"
                 "return 'still';",
                 nullptr, timeout_ms) == "still";
}

namespace {

// The web views inside `widget`, appended to `views`.
void CollectWebViews(GtkWidget* widget, std::vector<WebKitWebView*>* views) {
  // Web views are collected without looking inside them; other containers are walked with
  // gtk_container_forall, which also reaches their internal children.
  if (WEBKIT_IS_WEB_VIEW(widget)) {
    views->push_back(WEBKIT_WEB_VIEW(widget));
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        +[](GtkWidget* child, gpointer out) {
          CollectWebViews(child, static_cast<std::vector<WebKitWebView*>*>(out));
        },
        views);
  }
}

// Waits until `widget`'s frame clock has painted a frame after now.
bool WaitForFrame(GtkWidget* widget, int timeout_ms) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  // A widget that is not realized has no frame clock, and the wait fails at once.
  if (!clock) return false;
  int painted = 0;
  // Counts after-paint emissions; queueing a draw makes the clock produce a new frame even when
  // nothing changed. The handler is disconnected before returning because `painted` lives on this
  // stack.
  const gulong handler = g_signal_connect_swapped(
      clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
  gtk_widget_queue_draw(widget);
  const bool done = RunUntil([&] { return painted > 0; }, timeout_ms);
  g_signal_handler_disconnect(clock, handler);
  return done;
}

// A key of the keyboard map that no key symbol is bound to; 0 when none is
// left.
KeyCode FreeKeyCode(Display* display) {
  int min_code = 0;
  int max_code = 0;
  XDisplayKeycodes(display, &min_code, &max_code);
  // Scans from the highest keycode down and returns the first one whose every keysym is NoSymbol.
  for (int code = max_code; code >= min_code; --code) {
    int per_code = 0;
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(code), 1, &per_code);
    bool unbound = true;
    for (int i = 0; i < per_code; ++i) unbound = unbound && syms[i] == NoSymbol;
    XFree(syms);
    if (unbound) return static_cast<KeyCode>(code);
  }
  return 0;
}

// xdotool types a character that the keyboard map lacks by binding it to a
// spare key for the moment of its press and taking the binding back at
// once; a busy window that reads the key after that gets nothing, and the
// character is lost. Instead, each such character of `text` is bound to a
// free key of its own for the rest of the test process, and this waits
// until GTK's keyboard map has it: xdotool then finds the key and binds
// nothing.
void BindKeysFor(const std::string& text) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  // Binding keys is only done on an X11 display; elsewhere xdotool is left to bind keys itself.
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) return;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  std::vector<guint> bound;
  if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return;
  for (const char* p = text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    // ASCII characters are skipped, and so is any character already on some key, since xdotool
    // finds those without binding anything.
    if (c < 0x80) continue;
    KeySym sym = gdk_unicode_to_keyval(c);
    if (XKeysymToKeycode(display, sym) != 0) continue;
    const KeyCode code = FreeKeyCode(display);
    if (code == 0) return;  // xdotool binds the rest for the moment
    // The same keysym in both the plain and the shifted place, so the character comes out whether
    // Shift is held or not.
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(display, code, 2, syms, 1);
    bound.push_back(static_cast<guint>(sym));
  }
  if (bound.empty()) return;
  // Flushes the new bindings to the server, then waits up to five seconds until GTK's keymap lists
  // every bound keysym; the wait's result is not checked.
  XSync(display, False);
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display);
  RunUntil(
      [&] {
        for (guint sym : bound) {
          GdkKeymapKey* keys = nullptr;
          gint count = 0;
          const bool found = gdk_keymap_get_entries_for_keyval(keymap, sym, &keys, &count);
          g_free(keys);
          if (!found) return false;
        }
        return true;
      },
      5000);
}

}  // namespace

// Collects the mapped top-level windows, waits for two animation frames in each of their web views
// unless a message dialog is shown, then for a painted frame of each window itself, and finally
// drains the events.
bool WaitForPaint(int timeout_ms) {
  std::vector<GtkWidget*> shown;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (gtk_widget_get_mapped(GTK_WIDGET(item->data))) shown.push_back(GTK_WIDGET(item->data));
  }
  g_list_free(toplevels);
  // A page behind a message dialog may be waiting for its answer (alert,
  // prompt, a question before leaving) and runs no script until then.
  const bool asking = ShownMessageDialog() != nullptr;
  bool painted = true;
  for (GtkWidget* window : shown) {
    std::vector<WebKitWebView*> views;
    if (!asking) CollectWebViews(window, &views);
    // Two animation frames: the page's latest rendering has been handed on.
    for (WebKitWebView* view : views) {
      // The wait comes before `&& painted`, so every view is still waited on after an earlier one
      // failed; swapping the operands would skip the rest.
      painted = AwaitJs(view,
                        "await new Promise(function (done) {"
                        "  requestAnimationFrame(function () { requestAnimationFrame(done); });"
                        "});"
                        "return 'painted';",
                        nullptr, timeout_ms) == "painted" &&
                painted;
    }
    // Same order as above: each window's frame is waited for even when an earlier wait failed.
    painted = WaitForFrame(window, timeout_ms) && painted;
  }
  Drain();
  return painted;
}

bool Xdotool(const std::vector<std::string>& args, int timeout_ms) {
  // For "type" the text is the last argument; its non-ASCII characters are bound to keys before
  // xdotool starts.
  if (args.size() >= 2 && args.front() == "type") BindKeysFor(args.back());
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  Child tool;
  int code = -1;
  // Succeeds only when xdotool exits with 0 within the limit; on timeout `tool` goes out of scope
  // and its destructor stops the process.
  return tool.Start(argv) && tool.Wait(&code, timeout_ms) && code == 0;
}

namespace {

std::string XidOf(GtkWidget* window) {
  // The X window id in decimal, the form xdotool takes.
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window)));
}

// The screen position, in the screen's own pixels, of the point (x, y) of
// `widget` (GTK counts in pixels of GDK_SCALE screen pixels each).
void ScreenPoint(GtkWidget* widget, int x, int y, int* screen_x, int* screen_y) {
  // Converts through the top-level window's origin and then the scale; the point (10, 20) of a
  // widget in a top-level at (100, 50) with scale 2 lands at (220, 140).
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  int in_top_x = x;
  int in_top_y = y;
  if (top != widget) gtk_widget_translate_coordinates(widget, top, x, y, &in_top_x, &in_top_y);
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
  const int scale = gtk_widget_get_scale_factor(top);
  *screen_x = (origin_x + in_top_x) * scale;
  *screen_y = (origin_y + in_top_y) * scale;
}

// xdotool's words that put the pointer at the screen point (x, y) and wait
// until it is there; none when it is there already (xdotool would wait for
// a move that never comes).
std::vector<std::string> MoveTo(int x, int y) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Window root = 0;
  Window child = 0;
  int root_x = -1;
  int root_y = -1;
  int window_x = 0;
  int window_y = 0;
  unsigned int buttons = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &window_x,
                &window_y, &buttons);
  // The pointer position comes from the root window, so it is in the same screen pixels as `x` and
  // `y`.
  if (root_x == x && root_y == y) return {};
  return {"mousemove", "--sync", std::to_string(x), std::to_string(y)};
}

bool ClickAt(GtkWidget* widget, int x, int y) {
  int screen_x = 0;
  int screen_y = 0;
  ScreenPoint(widget, x, y, &screen_x, &screen_y);
  std::vector<std::string> args = MoveTo(screen_x, screen_y);
  // One xdotool run moves the pointer (when needed) and then clicks button 1.
  args.insert(args.end(), {"click", "1"});
  const bool clicked = Xdotool(args);
  Drain();
  return clicked;
}

// With --sync, xdotool returns only once the window has the focus.
bool Focus(GtkWidget* window) { return Xdotool({"windowfocus", "--sync", XidOf(window)}); }

}  // namespace

// `keys` is split on whitespace into separate key words pressed 80 ms apart, so "ctrl+a BackSpace"
// gives two presses; when focusing fails no key is sent.
bool PressKeys(GtkWidget* window, const std::string& keys) {
  std::vector<std::string> args = {"key", "--delay", "80"};
  std::stringstream words(keys);
  std::string key;
  while (words >> key) args.push_back(key);
  const bool pressed = Focus(window) && Xdotool(args);
  Drain();
  return pressed;
}

bool TypeText(GtkWidget* window, const std::string& text) {
  // The text is one argument, so its spaces are typed as spaces.
  const bool typed = Focus(window) && Xdotool({"type", "--delay", "80", text});
  Drain();
  return typed;
}

bool ClickWidget(GtkWidget* widget) {
  // Clicks the middle of the widget's allocation: a 200×30 button is clicked at (100, 15).
  return ClickAt(widget, gtk_widget_get_allocated_width(widget) / 2,
                 gtk_widget_get_allocated_height(widget) / 2);
}

// Presses button 1 at the widget's middle, keeps the main loop running for `hold_ms`, then
// releases; when the press fails no release is sent.
bool PressWidget(GtkWidget* widget, int hold_ms) {
  int screen_x = 0;
  int screen_y = 0;
  ScreenPoint(widget, gtk_widget_get_allocated_width(widget) / 2,
              gtk_widget_get_allocated_height(widget) / 2, &screen_x, &screen_y);
  std::vector<std::string> args = MoveTo(screen_x, screen_y);
  args.insert(args.end(), {"mousedown", "1"});
  if (!Xdotool(args)) return false;
  RunFor(hold_ms);  // the hold is the input itself
  const bool released = Xdotool({"mouseup", "1"});
  Drain();
  return released;
}

bool ClickElement(WebKitWebView* view, const std::string& selector) {
  std::string quoted = "'";
  // Single quotes in the selector are escaped so it fits inside a single-quoted script string:
  // input[name='q'] becomes 'input[name=\'q\']'.
  for (char c : selector) quoted += c == '\'' ? std::string("\\'") : std::string(1, c);
  quoted += "'";
  const std::string where = EvalJs(
      view, "(function () { var e = document.querySelector(" + quoted +
                "); if (!e) return ''; e.scrollIntoView({block: 'center'});"
                " var r = e.getBoundingClientRect();"
                " return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2);"
                " })()");
  int x = 0;
  int y = 0;
  std::stringstream point(where);
  // The script returns "" when nothing matches, which fails to parse and makes the click fail;
  // otherwise the element's middle, after scrolling it to the centre, is clicked as a point of the
  // view widget.
  if (!(point >> x >> y)) return false;
  return ClickAt(GTK_WIDGET(view), x, y);
}

GtkMessageDialog* ShownMessageDialog() {
  GtkMessageDialog* shown = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    // When several message dialogs are mapped, the last one in the top-level list is returned.
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) {
      shown = GTK_MESSAGE_DIALOG(item->data);
    }
  }
  g_list_free(toplevels);
  return shown;
}

GtkMessageDialog* WaitForMessageDialog(int timeout_ms) {
  GtkMessageDialog* dialog = nullptr;
  // The lambda stores each dialog it finds, so `dialog` holds the result once the wait ends.
  RunUntil([&] { return (dialog = ShownMessageDialog()) != nullptr; }, timeout_ms);
  // Painted, so that its buttons have their places for a click.
  if (dialog && !WaitForFrame(GTK_WIDGET(dialog), timeout_ms)) return nullptr;
  Drain();
  return dialog;
}

bool WaitForNoMessageDialog(int timeout_ms) {
  return RunUntil([] { return ShownMessageDialog() == nullptr; }, timeout_ms);
}

std::string DialogText(GtkMessageDialog* dialog) {
  char* text = nullptr;
  // Reads the dialog's primary text; any secondary text is not included.
  g_object_get(dialog, "text", &text, nullptr);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

GtkWidget* DialogButton(GtkMessageDialog* dialog, const std::string& label) {
  GtkWidget* found = nullptr;
  // Looks at the buttons of these six responses only; the label has to match exactly, mnemonic
  // underscore included, such as "削除する(_D)", and if several match the last in this order wins.
  for (int response : {GTK_RESPONSE_YES, GTK_RESPONSE_NO, GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL,
                       GTK_RESPONSE_ACCEPT, GTK_RESPONSE_REJECT}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    if (button && GTK_IS_BUTTON(button) && gtk_button_get_label(GTK_BUTTON(button)) == label) {
      found = button;
    }
  }
  return found;
}

namespace {

// Saves what `window` shows as `name` (PNG) in the build folder.
bool SavePixels(GdkWindow* window, const std::string& name) {
  // Waits for painting first so the capture shows the current state of the windows.
  WaitForPaint();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                               gdk_window_get_height(window));
  if (!shot) return false;
  // Stored under the build folder fixed at compile time, replacing any earlier file of that name.
  const std::string path = std::string(KELVANIS_BUILD_DIR) + "/" + name;
  const bool saved = gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return saved;
}

}  // namespace

// Captures the whole root window, everything the private screen shows.
bool SaveScreen(const std::string& name) { return SavePixels(gdk_get_default_root_window(), name); }

bool SaveWindow(GtkWindow* window, const std::string& name) {
  return SavePixels(gtk_widget_get_window(GTK_WIDGET(window)), name);
}

// A Child that goes out of scope stops its process and closes its pipe.
Child::~Child() { Stop(); }

bool Child::Start(const std::vector<std::string>& argv, bool capture_stdout,
                  const std::vector<std::string>& extra_env) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  // Each extra "NAME=value" first removes every inherited entry beginning with "NAME=" and is then
  // appended, so an extra "PATH=/x" replaces the inherited PATH.
  for (const std::string& entry : extra_env) {
    std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env_strings, [&](const std::string& s) { return s.rfind(name, 0) == 0; });
    env_strings.push_back(entry);
  }
  std::vector<char*> envp;
  // The pointers point into `env_strings` and `argv`, which stay alive until posix_spawn returns.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture_stdout) {
    // Both ends close at exec; the child still gets the write end as its stdout through the dup2.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  }
  // Resolve argv[0] on the PATH given to the child.
  std::string program = argv[0];
  for (const std::string& s : env_strings) {
    // Only the child's PATH is searched, and only for a name without a slash; the first executable
    // candidate wins, otherwise the name is passed on unchanged.
    if (s.rfind("PATH=", 0) != 0 || program.find('/') != std::string::npos) continue;
    std::stringstream dirs(s.substr(5));
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      std::string candidate = dir + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) {
        program = candidate;
        break;
      }
    }
  }
  int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (capture_stdout) {
    // The parent's write end is closed, so reading sees end of file once the child exits.
    close(fds[1]);
    out_fd_ = fds[0];
  }
  if (rc != 0) {
    pid_ = -1;
    return false;
  }
  return true;
}

// Returns a complete line from what was read earlier before reading more; the newline is dropped
// and the rest is kept, so "8000\nGET" returns "8000" and keeps "GET". Returns false on timeout,
// end of file or without a pipe, keeping any partial line.
bool Child::ReadLine(std::string* line, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      *line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return true;
    }
    if (out_fd_ < 0 || Remaining(deadline) == 0) return false;
    pollfd pfd{out_fd_, POLLIN, 0};
    if (poll(&pfd, 1, Remaining(deadline)) <= 0) return false;
    char buffer[512];
    ssize_t n = read(out_fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

bool Child::Wait(int* exit_code, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (pid_ > 0) {
    int status = 0;
    // Polls without blocking and runs the main loop between polls, so the window keeps handling
    // the input a child such as xdotool sends it.
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      // An exit by a signal reports -1 as the exit code.
      if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    }
    if (Remaining(deadline) == 0) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
  // Reached when there is no process to wait for, which counts as failure.
  return false;
}

void Child::Stop() {
  if (pid_ > 0) {
    // Asks the process to end, allows three seconds, then kills it and waits without limit.
    kill(pid_, SIGTERM);
    int exit_code;
    if (!Wait(&exit_code, 3000) && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  if (out_fd_ >= 0) {
    close(out_fd_);
    out_fd_ = -1;
  }
}

bool WaitForViewable(GtkWidget* window, int timeout_ms) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const Window xid = gdk_x11_window_get_xid(gtk_widget_get_window(window));
  return RunUntil(
      [&] {
        XWindowAttributes attributes{};
        // IsViewable is the X server's view: the window and all its ancestors are mapped.
        return XGetWindowAttributes(display, xid, &attributes) &&
               attributes.map_state == IsViewable;
      },
      timeout_ms);
}

namespace {

// What the X window `window` shows, as captured from the screen.
struct Capture {
  // Bytes of the captured area row by row, `rowstride` bytes per row and `channels` bytes per
  // pixel.
  std::string pixels;  // empty when it could not be captured
  int width = 0;
  int height = 0;
  int rowstride = 0;
  int channels = 0;

  // Whether the rows from `begin` to `end` hold more than one colour.
  bool Varied(int begin, int end) const {
    // Compares every pixel of the rows with the first pixel of row `begin`; a band of one solid
    // colour gives false.
    const std::string_view first(pixels.data() + static_cast<size_t>(begin) * rowstride, channels);
    for (int y = begin; y < end; ++y) {
      for (int x = 0; x < width; ++x) {
        const size_t at = static_cast<size_t>(y) * rowstride + static_cast<size_t>(x) * channels;
        if (std::string_view(pixels.data() + at, channels) != first) return true;
      }
    }
    return false;
  }
};

Capture CaptureWindow(Window window) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  XWindowAttributes attributes{};
  Window child = 0;
  int x = 0;
  int y = 0;
  // X errors raised while asking about a window that has gone are caught by the trap, and the
  // capture comes back empty.
  gdk_x11_display_error_trap_push(gdk_display);
  const bool found =
      XGetWindowAttributes(display, window, &attributes) &&
      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  Capture capture;
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0 || !found) return capture;
  GdkWindow* root = gdk_get_default_root_window();
  // Clipped to the part on the screen: an 800-pixel-wide window at x = 600 on a 1280-pixel screen
  // gives a width of 680.
  const int width = std::min(attributes.width, gdk_window_get_width(root) - x);
  const int height = std::min(attributes.height, gdk_window_get_height(root) - y);
  // A window off the top or left edge, or less than 8 pixels in either direction, is not captured.
  if (x < 0 || y < 0 || width < 8 || height < 8) return capture;
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, x, y, width, height);
  if (!shot) return capture;
  capture.pixels.assign(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(shot)),
                        gdk_pixbuf_get_byte_length(shot));
  capture.width = width;
  capture.height = height;
  capture.rowstride = gdk_pixbuf_get_rowstride(shot);
  capture.channels = gdk_pixbuf_get_n_channels(shot);
  g_object_unref(shot);
  return capture;
}

}  // namespace

bool WaitForSettledWindow(const std::string& xid, int timeout_ms) {
  // `xid` is the decimal id, as XidOf gives it.
  const Window window = std::stoul(xid);
  Capture last;
  auto next = Clock::now();
  return RunUntil(
      [&] {
        // A capture at most every 250 ms; the first one is compared with an empty capture, so at
        // least two are needed.
        if (Clock::now() < next) return false;
        next = Clock::now() + std::chrono::milliseconds(250);
        Capture now = CaptureWindow(window);
        // Settled means two captures in a row are identical and not empty.
        const bool same = !now.pixels.empty() && now.pixels == last.pixels;
        last = std::move(now);
        // The middle third of the rows is the page, between the menu bar
        // and the status bar.
        return same && last.Varied(last.height / 3, 2 * last.height / 3);
      },
      timeout_ms);
}

bool CopyProgramFolder(const std::filesystem::path& dest) {
  // The environment variable wins over the folder given at compile time.
  const char* source = getenv("KELVANIS_PROGRAM_DIR");
  if (!source) source = KELVANIS_PROGRAM_DIR;
  std::error_code ec;
  // Copies recursively, overwriting files already there; any error makes the result false.
  std::filesystem::copy(
      source, dest,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
      ec);
  return !ec;
}

bool StartRecordingServer(Child& server, const std::string& log, std::string* port,
                          const std::string& pages) {
  std::vector<std::string> argv = {"python3",
                                   std::string(KELVANIS_TEST_DIR) + "/recording_server.py", log};
  if (!pages.empty()) argv.push_back(pages);
  // The server prints its port as the first line of its stdout, which is read with ReadLine's
  // default limit; without `pages` that argument is left out.
  return server.Start(argv, true) && server.ReadLine(port);
}

std::string LoggedField(const std::string& line, const std::string& key) {
  // Finds `"key": "` and returns the text up to the next quote; the line {"path": "/home.html"}
  // gives "/home.html" for "path", and "" when the key is missing.
  const std::string start = "\"" + key + "\": \"";
  const size_t at = line.find(start);
  if (at == std::string::npos) return "";
  const size_t begin = at + start.size();
  return line.substr(begin, line.find('"', begin) - begin);
}

std::string LoggedBody(const std::string& line) {
  const std::string hex = LoggedField(line, "body");
  std::string body;
  // The body is logged as hex, two digits per byte, so "6869" gives "hi"; an odd last digit is
  // ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    body += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return body;
}

}  // namespace kelvanis::gui_test
