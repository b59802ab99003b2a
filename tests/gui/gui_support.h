// Helpers for the desktop tests: a private Xvfb for the test process, a
// main loop that runs until a condition holds or a time limit passes,
// JavaScript in a WebKitWebView, real key and mouse input through xdotool,
// screenshots, child processes started and ended by pid, and fresh copies of
// the program folder. Every wait here is for a condition; RunFor alone
// runs for a fixed time, for what is itself a span.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace kelvanis::gui_test {

// Starts Xvfb on a free display and points DISPLAY at it; StopXvfb ends it.
// False when Xvfb could not be started.
bool StartXvfb();
void StopXvfb();

// Runs the default main context until done() holds; false on timeout.
bool RunUntil(const std::function<bool()>& done, int timeout_ms = 20000);

// Runs the main context for about `ms` milliseconds. Only for a span that
// is the point itself (a button held, a span measured) or the short moment
// a check that something does not happen allows; never to wait for
// something to happen.
void RunFor(int ms);

// Makes an X round trip, then runs the main context until no event source
// is ready: whatever the X server sent before (input, configure, expose)
// has been handled in this process. At most `timeout_ms`.
void Drain(int timeout_ms = 1000);

// Runs the main context until the program's clock (time()) is in its next
// second: what is stored after it carries a later date (dates have whole
// seconds).
void WaitForNextSecond();

// Evaluates `script` in the view's main frame and returns its value as text
// ("" for undefined/null). `error` (if given) gets a failure message.
std::string EvalJs(WebKitWebView* view, const std::string& script, std::string* error = nullptr,
                   int timeout_ms = 10000);

// Calls `body` as the body of an async function in the view's main frame
// and returns what it resolves to, as EvalJs does.
std::string AwaitJs(WebKitWebView* view, const std::string& body, std::string* error = nullptr,
                    int timeout_ms = 10000);

// Waits until the view has finished loading a URL that contains `part`.
bool WaitForPage(WebKitWebView* view, const std::string& part, int timeout_ms = 20000);

// Waits until the page's scroll position has stayed the same for a few
// animation frames (a smooth scroll has ended).
bool WaitForScrollEnd(WebKitWebView* view, int timeout_ms = 10000);

// Waits until every mapped window of this process has painted a frame,
// after the pages of its web views have rendered theirs (unless a message
// dialog is on show: the page may be waiting for its answer).
bool WaitForPaint(int timeout_ms = 10000);

// Runs xdotool with `args` on the test's display while the main loop goes
// on; false when it fails or outlasts `timeout_ms`.
bool Xdotool(const std::vector<std::string>& args, int timeout_ms = 30000);

// Real input, as a user gives it, through xdotool on the test's display.
// PressKeys and TypeText first give `window` (a toplevel) the X input focus.
// Each returns once this process has handled the events (Drain); what a
// page does with them follows later, so wait for its result.
bool PressKeys(GtkWidget* window, const std::string& keys);  // e.g. "alt+h ctrl+f"
bool TypeText(GtkWidget* window, const std::string& text);   // UTF-8, key by key
// Moves the mouse to the middle of `widget` and clicks the left button.
bool ClickWidget(GtkWidget* widget);
// Presses the left button over the middle of `widget`, holds it for
// `hold_ms` and releases it: a slow click.
bool PressWidget(GtkWidget* widget, int hold_ms);
// Clicks the middle of the first element of the page that matches the CSS
// `selector`; false when there is none.
bool ClickElement(WebKitWebView* view, const std::string& selector);

// The message dialog on show (the last one opened); null when none is.
GtkMessageDialog* ShownMessageDialog();
// Waits for a message dialog to show and be painted; null on timeout.
GtkMessageDialog* WaitForMessageDialog(int timeout_ms = 10000);
// Waits until no message dialog is on show: the last one was answered, and
// the window's handler of the answer has run.
bool WaitForNoMessageDialog(int timeout_ms = 10000);
// The main text of a message dialog.
std::string DialogText(GtkMessageDialog* dialog);
// The button of `dialog` that reads `label` (mnemonic underscores included).
GtkWidget* DialogButton(GtkMessageDialog* dialog, const std::string& label);

// Saves the whole screen as `name` (PNG) in the build folder, once every
// window has painted (WaitForPaint).
bool SaveScreen(const std::string& name);
// The same for the pixels of `window` alone.
bool SaveWindow(GtkWindow* window, const std::string& name);

// A child process, ended by pid (SIGTERM, then SIGKILL) when destroyed.
class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts argv (argv[0] searched on PATH) with stdout to a pipe when
  // capture_stdout; extra_env entries "NAME=value" are added.
  bool Start(const std::vector<std::string>& argv, bool capture_stdout = false,
             const std::vector<std::string>& extra_env = {});
  // Reads one line of the child's stdout (without the newline).
  bool ReadLine(std::string* line, int timeout_ms = 10000);
  // Waits for the child to end; false on timeout. exit_code: -1 when it
  // did not exit normally.
  bool Wait(int* exit_code, int timeout_ms);
  void Stop();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string pending_;
};

// A temporary folder (tests/support/temp_folder.h) removed with its
// contents when destroyed, as a path.
class TempDir {
 public:
  const std::filesystem::path& path() const { return path_; }

 private:
  testing::TempFolder folder_{"kelvanis-gui"};
  std::filesystem::path path_ = std::filesystem::path(folder_.path()).parent_path();
};

// Waits until the X server shows the toplevel `window` (a window manager
// maps it a moment after the program asked).
bool WaitForViewable(GtkWidget* window, int timeout_ms = 10000);

// Waits until the X window `xid` (of another process) shows a settled
// picture with something drawn in its middle: two captures a moment apart
// are the same, and the middle band is not of one colour.
bool WaitForSettledWindow(const std::string& xid, int timeout_ms = 30000);

// Copies the built program folder (the environment's KELVANIS_PROGRAM_DIR,
// else the build's) into `dest`.
bool CopyProgramFolder(const std::filesystem::path& dest);

using testing::ReadFile;
using testing::WriteFile;

// A loopback TCP port that was free a moment ago.
int FreePort();

// Starts recording_server.py, which appends every request it gets to `log`
// as one JSON line and serves the files of `pages` (if given) to GET;
// `port` gets the port it listens on at 127.0.0.1.
bool StartRecordingServer(Child& server, const std::string& log, std::string* port,
                          const std::string& pages = "");
// A text member ("method", "path", "content_type") of one logged request;
// "" when the line has none.
std::string LoggedField(const std::string& line, const std::string& key);
// The body of one logged request, as the bytes the server received.
std::string LoggedBody(const std::string& line);

}  // namespace kelvanis::gui_test
