#include "app/gtk_window.h"

#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "app/application_id.h"
#include "app/launcher.h"
#include "app/page_dialogs.h"
#include "app/window_icon.h"
#include "app/window_scripts.h"
#include "browser/webkit/webkit_browser.h"
#include "datadir/data_folder.h"
#include "pages/error_page.h"
#include "router/guard.h"
#include "router/status_text.h"
#include "site/site.h"
#include "texts/fill.h"
#include "texts/texts.h"

namespace kelvanis {
namespace {

constexpr char kCaption[] = "Kelvanis Personal";
constexpr int kWidth = 1100;
constexpr int kHeight = 740;
constexpr int kStatusBarHeight = 25;

// A Japanese UI font first, in the theme's size.
constexpr char kCss[] =
    "* { font-family: \"Noto Sans CJK JP\", \"Noto Sans JP\", \"IPAPGothic\", "
    "\"VL PGothic\", sans-serif; }";

constexpr guint kPageAnswerMs = 2000;

// A started program until it ends.
struct ProgramWatch {
  std::weak_ptr<bool> alive;
  std::function<void(int)> on_exit;
};

void OnProgramExit(GPid pid, gint wait_status, gpointer data) {
  g_spawn_close_pid(pid);
  auto* watch = static_cast<ProgramWatch*>(data);
  if (watch->alive.expired()) return;
  watch->on_exit(WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1);
}

}  // namespace

// One LeavePageThen while the page is asked: decided by the page's answer
// or by the timeout, whichever comes first.
struct GtkMainWindow::LeaveRequest {
  std::weak_ptr<bool> alive;
  GtkMainWindow* window;
  Leaving where;
  std::function<void()> leave;
  guint timeout = 0;
  bool decided = false;
};

GtkMainWindow::GtkMainWindow(std::string exe_name)
    : exe_name_(std::move(exe_name)),
      browser_(std::make_unique<WebKitBrowser>()),
      web_(browser_.get()) {
  browser_->RegisterScheme(
      kLocalServiceScheme, [this](const std::string& method, const std::string& url,
                                  const std::string& body, const RequestTrust& trust) {
        return HandleSiteRequest(form_->AppDir(), method, url, body, form_->Search(),
                                 form_->StoreSettings(), trust);
      });
  form_ = std::make_unique<TForm1>(*browser_, *this);
  // A long start page is written beside the event loop.
  form_->SetWorkInBackground(true);

  gtk_css_provider_load_from_data(style_.get(), kCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                            GTK_STYLE_PROVIDER(style_.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, kCaption);
  gtk_window_set_default_size(window_, kWidth, kHeight);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  SetProgramIcon(window_);
  color_scheme_ = std::make_unique<ColorSchemeFollower>(gtk_settings_get_default());

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* menu_bar = gtk_menu_bar_new();
  exit_item_ = AddMenuItem(menu_bar, "終了(_F)");
  home_item_ = AddMenuItem(menu_bar, "ホーム(_H)");
  site_item_ = AddMenuItem(menu_bar, "公式ホームページ(_P)");
  help_item_ = AddHelpMenu(menu_bar);
  status_bar_ = GTK_STATUSBAR(gtk_statusbar_new());
  // The strip is 25 pixels high in all: the bar's own margins (6 above and
  // below) and most of its message area's go, so one line of text fits.
  gtk_widget_set_size_request(GTK_WIDGET(status_bar_), -1, kStatusBarHeight);
  gtk_widget_set_margin_top(GTK_WIDGET(status_bar_), 0);
  gtk_widget_set_margin_bottom(GTK_WIDGET(status_bar_), 0);
  GtkWidget* message_area = gtk_statusbar_get_message_area(status_bar_);
  gtk_widget_set_margin_top(message_area, 2);
  gtk_widget_set_margin_bottom(message_area, 2);

  gtk_box_pack_start(GTK_BOX(box), menu_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), browser_->widget(), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(status_bar_), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);

  g_signal_connect(window_, "map", G_CALLBACK(&GtkMainWindow::OnMap), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkMainWindow::OnDelete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&GtkMainWindow::OnDestroy), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkMainWindow::OnKeyPress), this);
  web_->SetOnLoadFailed([this](const std::string& url, const std::string& reason) {
    ShowStatus(kLoadFailedStatus);
    ShowErrorPage(url, ErrorPage(LoadErrorText(url, reason)));
  });
  web_->SetOnPageShown([this](const std::string& url) {
    form_->PageShown(url);
    if (after_next_page_) std::exchange(after_next_page_, nullptr)();
  });
  web_->SetOnScriptDialog([this](const ScriptDialog& dialog, Browser::ScriptDialogReply reply) {
    // Gone with the window: the page is answered no.
    if (window_ != nullptr) ShowPageDialog(window_, dialog, std::move(reply));
    return true;
  });

  form_->FormCreate();
}

GtkMainWindow::~GtkMainWindow() {
  alive_.reset();
  web_->SetOnLoadFailed(nullptr);
  web_->SetOnPageShown(nullptr);
  web_->SetOnScriptDialog(nullptr);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
    window_ = nullptr;
  }
  gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(),
                                               GTK_STYLE_PROVIDER(style_.get()));
}

GtkMenuItem* GtkMainWindow::AddMenuItem(GtkWidget* menu_bar, const char* label) {
  // A top-level item without a submenu emits "activate" for its Alt+key and
  // the keyboard's menu navigation. A click is taken on its release, below.
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  g_signal_connect(item, "activate", G_CALLBACK(&GtkMainWindow::OnMenuActivate), this);
  g_signal_connect(item, "button-release-event", G_CALLBACK(&GtkMainWindow::OnMenuRelease), this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_bar), item);
  return GTK_MENU_ITEM(item);
}

gboolean GtkMainWindow::OnMenuRelease(GtkWidget* item, GdkEventButton* event, gpointer self) {
  // GTK's menu bar ignores a release that comes within about half a second
  // of the press that opened it (it waits for a submenu to be chosen), so
  // an ordinary click would only highlight the item. The release of the
  // left button over the item acts, at once and once: the bar's own
  // handling of it, which would act again after a slow click, never runs.
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  GtkAllocation area;
  gtk_widget_get_allocation(item, &area);
  GdkWindow* window = gtk_widget_get_window(item);
  int origin_x = 0;
  int origin_y = 0;
  if (window != nullptr) gdk_window_get_origin(window, &origin_x, &origin_y);
  const double x = event->x_root - origin_x - area.x;
  const double y = event->y_root - origin_y - area.y;
  if (x < 0 || y < 0 || x >= area.width || y >= area.height) return FALSE;  // moved off it
  GtkWidget* bar = gtk_widget_get_parent(item);
  if (GTK_IS_MENU_SHELL(bar)) gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
  OnMenuActivate(GTK_MENU_ITEM(item), self);
  return TRUE;
}

void GtkMainWindow::OnMenuActivate(GtkMenuItem* item, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  if (item == window->exit_item_) {
    window->form_->Exit1Click();
  } else if (item == window->home_item_) {
    window->LeavePageThen(Leaving::kMove, [window] { window->form_->H1Click(); });
  } else if (item == window->site_item_) {
    window->form_->N1Click();
  }
}

void GtkMainWindow::Show() {
  if (!window_) return;
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(browser_->widget());
}

void GtkMainWindow::OnMap(GtkWidget* /*widget*/, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  if (window->shown_) return;
  window->shown_ = true;
  window->form_->FormShow();
}

gboolean GtkMainWindow::OnDelete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  if (!window->close_confirmed_) {
    window->LeavePageThen(Leaving::kClose, [window] {
      window->close_confirmed_ = true;
      window->Close();
    });
    return TRUE;  // not yet
  }
  window->form_->FormClose();
  return FALSE;  // closing the main window ends the program
}

gboolean GtkMainWindow::OnKeyPress(GtkWidget* /*widget*/, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  Browser& browser = *window->web_;
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (window->OnDesktopKey(modifiers, key)) return TRUE;
  if (modifiers == GDK_CONTROL_MASK && (key == GDK_KEY_q || key == GDK_KEY_w)) {
    window->form_->Exit1Click();
  } else if (modifiers == GDK_MOD1_MASK && key == GDK_KEY_Left) {
    browser.GoBack();
  } else if (modifiers == GDK_MOD1_MASK && key == GDK_KEY_Right) {
    browser.GoForward();
  } else if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_f) {
    gtk_widget_grab_focus(window->browser_->widget());
    browser.RunScript(scripts::kFocusSearchBox);
  } else if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_k) {
    window->form_->ShowSearchPage();
  } else if (modifiers == 0 && key == GDK_KEY_F5) {
    browser.Reload();
  } else {
    return FALSE;  // the menu's access keys and the page's own keys
  }
  return TRUE;
}

void GtkMainWindow::LeavePageThen(Leaving where, std::function<void()> leave) {
  if (leaving_) return;
  if (form_->SaveWaiting()) {
    // A save waits for a lock: it is given up only when the user says so.
    leaving_ = true;
    AskQuestion(window_, kSaveWaitingQuestion, kWaitButton, kGiveUpButton, true,
                [this, alive = std::weak_ptr<bool>(alive_), where,
                 leave = std::move(leave)](bool give_up) mutable {
                  if (alive.expired()) return;
                  leaving_ = false;
                  if (!give_up) return;
                  form_->GiveUpWaitingSaves();
                  LeavePageThen(where, std::move(leave));
                });
    return;
  }
  leaving_ = true;
  auto request =
      std::make_shared<LeaveRequest>(LeaveRequest{alive_, this, where, std::move(leave)});
  // A page that does not answer in time is not kept from being left.
  request->timeout = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPageAnswerMs,
      +[](gpointer data) {
        auto& kept = *static_cast<std::shared_ptr<LeaveRequest>*>(data);
        kept->timeout = 0;
        DecideLeave(kept, Edits::kNone);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<LeaveRequest>(request),
      +[](gpointer data) { delete static_cast<std::shared_ptr<LeaveRequest>*>(data); });
  web_->RunScript(scripts::kHasUnsavedEdits, [request](const std::optional<std::string>& json) {
    if (request->timeout != 0) g_source_remove(std::exchange(request->timeout, 0));
    DecideLeave(request, json == "2"   ? Edits::kSavable
                         : json == "1" ? Edits::kUnsaved
                                       : Edits::kNone);
  });
}

void GtkMainWindow::DecideLeave(const std::shared_ptr<LeaveRequest>& request, Edits edits) {
  if (std::exchange(request->decided, true) || request->alive.expired()) return;
  GtkMainWindow* window = request->window;
  if (edits == Edits::kNone) {
    window->leaving_ = false;
    request->leave();
    return;
  }
  const Leaving where = request->where;
  auto leave_unsaved = [window, leave = request->leave] {
    window->web_->RunScript(scripts::kForgetUnsavedEdits);
    leave();
  };
  if (edits == Edits::kUnsaved) {
    // Not a form the window can save: leave without saving, or stay.
    AskQuestion(window->window_, kUnsavedQuestion, kCancelButton,
                where == Leaving::kClose ? kQuitUnsaved : kLeaveUnsaved, true,
                [window, leave_unsaved](bool yes) {
                  window->leaving_ = false;
                  if (yes) leave_unsaved();
                });
    return;
  }
  const bool closing = where == Leaving::kClose;
  AskSaveBeforeLeaving(
      window->window_, closing ? kSaveBeforeClosingQuestion : kSaveBeforeMovingQuestion,
      closing ? kSaveAndClose : kSaveAndMove, closing ? kQuitUnsaved : kLeaveUnsaved,
      [window, where, leave = std::move(request->leave), leave_unsaved](LeaveAnswer answer) {
        switch (answer) {
          case LeaveAnswer::kStay:
            window->leaving_ = false;
            break;
          case LeaveAnswer::kLeaveUnsaved:
            window->leaving_ = false;
            leave_unsaved();
            break;
          case LeaveAnswer::kSaveThenLeave:
            window->SaveThenLeave(where, leave);  // still leaving meanwhile
            break;
        }
      });
}

void GtkMainWindow::SaveThenLeave(Leaving where, std::function<void()> leave) {
  auto came = std::make_shared<bool>(false);  // the save's outcome came
  // The outcome arrives inside the router's handling of the form's
  // navigation: the window acts on it from the event loop.
  form_->WatchNextSave([this, where, leave = std::move(leave), came](const Status& result) {
    *came = true;
    RunLater(0, [this, where, leave, result] {
      leaving_ = false;
      if (!result.ok()) {
        // The page goes on to the viewer, which offers what was typed.
        const std::string status = SaveFailedStatus(result);
        ShowException(
            Fill(where == Leaving::kClose ? kNotClosedText : kNotMovedText, {{"status", status}}));
        return;
      }
      if (where == Leaving::kClose) {
        close_confirmed_ = true;
        Close();
      } else {
        // After the viewer of the saved entry, which the save goes on to.
        after_next_page_ = leave;
      }
    });
  });
  web_->RunScript(scripts::kSubmitEntryForm, [this, alive = std::weak_ptr<bool>(alive_),
                                              came](const std::optional<std::string>& sent) {
    if (alive.expired() || *came) return;
    if (sent != "true") {
      // Nothing was sent (the page kept its form): stay.
      form_->WatchNextSave(nullptr);
      leaving_ = false;
      return;
    }
    CheckSaveCame(came);
  });
}

void GtkMainWindow::CheckSaveCame(std::shared_ptr<bool> came) {
  RunLater(kPageAnswerMs, [this, came] {
    if (*came) return;
    if (form_->SaveWaiting()) {
      CheckSaveCame(came);
      return;
    }
    // The form went, but no save came of it (the status line says why,
    // such as a refusal): the window stays.
    form_->WatchNextSave(nullptr);
    leaving_ = false;
  });
}

void GtkMainWindow::OnDestroy(GtkWidget* /*widget*/, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  window->window_ = nullptr;
  if (window->on_closed_) window->on_closed_();
}

std::string GtkMainWindow::ExeName() { return exe_name_.empty() ? ProgramPath() : exe_name_; }

void GtkMainWindow::Close() {
  if (window_) gtk_window_close(window_);
}

void GtkMainWindow::ShowException(const std::string& message) {
  g_autofree char* text = g_utf8_make_valid(message.c_str(), static_cast<gssize>(message.size()));
  GtkWidget* dialog = gtk_message_dialog_new(
      window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_ERROR,
      GTK_BUTTONS_OK, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), "Kelvanis");
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show_all(dialog);
}

void GtkMainWindow::ShowStatus(const std::string& text) {
  if (!window_) return;  // the bar went with the window
  g_autofree char* line = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  const guint context = gtk_statusbar_get_context_id(status_bar_, "status");
  gtk_statusbar_remove_all(status_bar_, context);
  if (*line != '\0') gtk_statusbar_push(status_bar_, context, line);  // "" clears the bar
}

bool GtkMainWindow::StartProgram(const std::vector<std::string>& argv,
                                 std::function<void(int exit_status)> on_exit) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  GPid pid = 0;
  g_autoptr(GError) error = nullptr;
  // The program runs in a session of its own, so it outlives this one.
  if (!g_spawn_async(
          nullptr, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, +[](gpointer) { setsid(); },
          nullptr, &pid, &error)) {
    return false;
  }
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, pid, OnProgramExit, new ProgramWatch{alive_, std::move(on_exit)},
      +[](gpointer watch) { delete static_cast<ProgramWatch*>(watch); });
  return true;
}

void GtkMainWindow::RunLater(int ms, std::function<void()> work) {
  struct Later {
    std::weak_ptr<bool> alive;
    std::function<void()> work;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(ms),
      +[](gpointer data) {
        auto* later = static_cast<Later*>(data);
        if (!later->alive.expired()) later->work();
        return G_SOURCE_REMOVE;
      },
      new Later{alive_, std::move(work)}, +[](gpointer data) { delete static_cast<Later*>(data); });
}

void GtkMainWindow::ShowErrorPage(const std::string& url, const std::string& html) {
  web_->ShowErrorPage(url, html);
}

}  // namespace kelvanis
