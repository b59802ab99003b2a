// What the window's logic needs of the desktop it runs on. The GTK window
// implements it for the program; tests implement it with a recorder.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "router/status_text.h"

namespace kelvanis {

class FormHost {
 public:
  virtual ~FormHost() = default;

  // The full path of the running program (/proc/self/exe for the program).
  virtual std::string ExeName() = 0;

  // Closes the main window; the program then ends with exit code 0.
  virtual void Close() = 0;

  // The exception report: shows `message` (UTF-8) to the user, modally,
  // titled "Kelvanis". The event loop goes on afterwards.
  virtual void ShowException(const std::string& message) = 0;

  // Shows one UTF-8 line in the window's status bar, in place of the last.
  virtual void ShowStatus(const std::string& text) = 0;

  // Starts argv[0] (a path) with the arguments argv[1..] without a shell
  // and without waiting. False when the program could not be started;
  // otherwise `on_exit` is called from the event loop once the program has
  // ended, with its exit status (-1 when a signal ended it), unless the
  // window is gone by then.
  virtual bool StartProgram(const std::vector<std::string>& argv,
                            std::function<void(int exit_status)> on_exit) = 0;

  // Calls `work` once from the event loop after about `ms` milliseconds,
  // unless the window is gone by then. Never calls it before returning.
  virtual void RunLater(int ms, std::function<void()> work) = 0;

  // Shows `html` (a whole UTF-8 document) in the browser in place of the
  // page at `url`, which could not be made or loaded. Showing it raises no
  // before-navigation event; reloading it loads `url` again.
  virtual void ShowErrorPage(const std::string& url, const std::string& html) = 0;
};

// Runs one event handler's work: what it raises is shown through
// host.ShowException and goes no further.
template <typename Work>
void HandleEvent(FormHost& host, Work work) {
  try {
    work();
  } catch (const std::exception& error) {
    host.ShowException(error.what());
  } catch (...) {
    host.ShowException(kUnexpectedErrorText);
  }
}

}  // namespace kelvanis
