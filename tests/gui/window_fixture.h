// The fixture of the desktop tests that drive the program's window: a fresh
// copy of the program folder (dir_) for each test, the window opened on it
// (StartWindow waits for the start page and gives the window the input
// focus), what the tests read from it (the page, its URL, the status line,
// the collection through kelvanis-db), and the window closed after the test.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/gtk_window.h"
#include "browser/webkit/webkit_browser.h"
#include "tests/gui/gui_support.h"

namespace kelvanis::gui_test {

// The text of `window`'s status line.
std::string StatusLineOf(GtkMainWindow& window);

class WindowFixture : public ::testing::Test {
 protected:
  // Copies the program folder into dir_, without its start page file: the
  // start page shown is the one the window writes.
  void SetUp() override;
  // Closes the window and handles what closing it set off.
  void TearDown() override;

  // Opens the window on dir_ without waiting for anything.
  void OpenWindow();
  // Opens the window, waits for the start page and gives the window the X
  // input focus (fatal failures when it cannot).
  void StartWindow();

  WebKitWebView* view() { return window_->browser().view(); }
  GtkWidget* top() { return GTK_WIDGET(window_->window()); }
  // The window's X id, for xdotool.
  std::string Xid();
  std::string Run(const std::string& script) { return EvalJs(view(), script); }
  std::string Uri();
  std::string Text() { return Run("document.body ? document.body.innerText : ''"); }
  // The status line's text.
  std::string StatusLine();
  bool WaitForStatus(const std::string& text);

  // Marks the page on show, so that FreshPage can tell its successor.
  void Mark() { Run("window.__kelvanisOld = true"); }
  // Waits for a page that was not marked, whose URL holds `part`.
  bool FreshPage(const std::string& part);
  // Clicks the element and waits for the page it leads to.
  bool Follow(const std::string& selector, const std::string& part);
  // Clicks the form field and waits until it has the focus, so that keys
  // typed next go into it.
  bool ClickField(const std::string& selector);
  // Waits until the field with the focus holds `value` (the keys typed have
  // reached the page).
  bool WaitForTyped(const std::string& value);

  // Runs kelvanis-db --dir dir_ `args` and returns the first line it
  // printed, or "(failed)" when it fails.
  std::string Tool(const std::vector<std::string>& args);
  // Writes kelvanis.ini with `url` as home_url.
  void SetHomeUrl(const std::string& url);

  TempDir tmp_;
  std::filesystem::path dir_;
  std::unique_ptr<GtkMainWindow> window_;
};

}  // namespace kelvanis::gui_test
