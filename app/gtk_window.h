// The main window on GTK 3: caption "Kelvanis Personal", a menu bar of three
// items (終了, ホーム, 公式ホームページ), the WebKitGTK browser filling the
// space below it, and a 25-pixel status bar of one line at the bottom. It
// owns the browser and TForm1, forwards the
// window's and the menu's events to TForm1, and serves the local service
// under the "kelvanis" URI scheme with TForm1's search index. It is TForm1's
// FormHost.
//
// Pages' dialogs are the program's own (page_dialogs.h); a page that fails
// to load is replaced by a page that says why. The keys are listed once, in
// app/shortcuts.h. A ヘルプ menu holds the list of keys and the About
// dialog. The window follows the desktop's light or dark preference
// (color_scheme.h) and carries the program's icon (window_icon.h).
//
// Unsaved edits: before ホーム and Ctrl+N and before the window closes
// (終了, Ctrl+Q, Ctrl+W, the close button) the window asks the page on show
// whether it holds unsaved edits, which the service's form pages mark with
// data-dirty="1" on the body (kUnsavedMark, script/names.txt). If so, and
// the page is an entry form of the local service, the user chooses:
// 保存して閉じる／保存せずに閉じる／キャンセル (保存して移動／保存せずに
// 移動／キャンセル before going elsewhere). Saving submits the form as its
// own button does (submit_entry_form.js, through the router's guard); once
// it is stored the window closes, or goes where it was asked once the
// viewer of the saved entry is on show. A save that fails keeps the window
// and the page (the viewer then offers what was typed again) and says why
// in a dialog. On any other page with the mark the user is asked whether
// to leave without saving. If the user agrees to leave unsaved, the mark
// is removed before leaving. A page that does not answer within two
// seconds counts as unchanged. Before that, while a save waits for a lock
// held by another program, the user is asked whether to wait or to give
// the save up (TForm1::GiveUpWaitingSaves).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/color_scheme.h"
#include "app/form1.h"
#include "app/form_host.h"
#include "browser/browser.h"
#include "glib/gobject_ptr.h"

namespace kelvanis {

class WebKitBrowser;  // browser/webkit/webkit_browser.h, for those who use the view

class GtkMainWindow final : public FormHost {
 public:
  // exe_name: the program's full path, from which TForm1 finds its data folder;
  // empty means /proc/self/exe.
  explicit GtkMainWindow(std::string exe_name = std::string());
  ~GtkMainWindow() override;
  GtkMainWindow(const GtkMainWindow&) = delete;
  GtkMainWindow& operator=(const GtkMainWindow&) = delete;

  // Shows the window, centred; FormShow runs when it is first shown.
  void Show();

  // Called once when the window has been closed and destroyed.
  void SetOnClosed(std::function<void()> on_closed) { on_closed_ = std::move(on_closed); }
  bool closed() const { return window_ == nullptr; }

  GtkWindow* window() const { return window_; }
  WebKitBrowser& browser() { return *browser_; }
  TForm1& form() { return *form_; }
  GtkMenuItem* exit_item() const { return exit_item_; }
  GtkMenuItem* home_item() const { return home_item_; }
  GtkMenuItem* site_item() const { return site_item_; }
  GtkMenuItem* help_item() const { return help_item_; }
  GtkMenuItem* keys_item() const { return keys_item_; }    // ヘルプ > キー操作の一覧
  GtkMenuItem* about_item() const { return about_item_; }  // ヘルプ > Kelvanis について
  GtkMenuItem* backups_item() const { return backups_item_; }  // ヘルプ > バックアップから戻す
  GtkStatusbar* status_bar() const { return status_bar_; }

  // FormHost.
  std::string ExeName() override;
  void Close() override;
  void ShowException(const std::string& message) override;
  void ShowStatus(const std::string& text) override;
  bool StartProgram(const std::vector<std::string>& argv,
                    std::function<void(int exit_status)> on_exit) override;
  void RunLater(int ms, std::function<void()> work) override;
  void ShowErrorPage(const std::string& url, const std::string& html) override;

 private:
  struct LeaveRequest;

  static void OnMenuActivate(GtkMenuItem* item, gpointer self);
  static gboolean OnMenuRelease(GtkWidget* item, GdkEventButton* event, gpointer self);
  static void OnMap(GtkWidget* widget, gpointer self);
  static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void OnDestroy(GtkWidget* widget, gpointer self);
  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
  // What the page on show answered about unsaved edits (has_unsaved_edits.js).
  enum class Edits { kNone = 0, kUnsaved = 1, kSavable = 2 };
  static void DecideLeave(const std::shared_ptr<LeaveRequest>& request, Edits edits);

  // Where leaving goes: the window closes, or another page is shown.
  enum class Leaving { kClose, kMove };
  // Runs `leave` once the page on show may be left: at once when it holds
  // no unsaved edits, else after the user's choice (see above). Ignored
  // while an earlier request is still being decided.
  void LeavePageThen(Leaving where, std::function<void()> leave);
  // Submits the page's entry form; runs `leave` once it was stored (for
  // kMove once the next page is on show), says why when it was not.
  void SaveThenLeave(Leaving where, std::function<void()> leave);
  // Gives up a SaveThenLeave whose save has not come by the time the page
  // was given to answer, unless it waits for a lock.
  void CheckSaveCame(std::shared_ptr<bool> came);

  GtkMenuItem* AddMenuItem(GtkWidget* menu_bar, const char* label);

  // gtk_window_help.cc: the help menu, and the keys Ctrl+N, Ctrl+S and
  // Ctrl+Enter, Ctrl+? and F1; true for a key it took.
  GtkMenuItem* AddHelpMenu(GtkWidget* menu_bar);
  bool OnDesktopKey(guint modifiers, guint key);

  std::string exe_name_;
  GObjectPtr<GtkCssProvider> style_{gtk_css_provider_new()};  // the window's fonts
  std::unique_ptr<WebKitBrowser> browser_;
  // The browser as the interface: all the window uses of it besides making
  // it and packing its widget.
  Browser* web_ = nullptr;
  std::unique_ptr<TForm1> form_;
  GtkWindow* window_ = nullptr;  // owned by GTK until destroyed
  GtkMenuItem* exit_item_ = nullptr;
  GtkMenuItem* home_item_ = nullptr;
  GtkMenuItem* site_item_ = nullptr;
  GtkMenuItem* help_item_ = nullptr;
  GtkMenuItem* keys_item_ = nullptr;
  GtkMenuItem* about_item_ = nullptr;
  GtkMenuItem* backups_item_ = nullptr;
  std::unique_ptr<ColorSchemeFollower> color_scheme_;
  GtkStatusbar* status_bar_ = nullptr;
  bool shown_ = false;
  bool leaving_ = false;          // a LeavePageThen is being decided
  bool close_confirmed_ = false;  // the page may be left: the window closes
  // Run when the next page is on show: leaving after a save.
  std::function<void()> after_next_page_;
  std::function<void()> on_closed_;
  // Callbacks that may come after the window is gone hold a weak_ptr to it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelvanis
