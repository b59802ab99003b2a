// The parts of GtkMainWindow that make it a desktop program like its
// neighbours: the help menu (the list of keys, Kelvanis について), the keys
// Ctrl+N, Ctrl+S / Ctrl+Enter and Ctrl+? / F1.
#include <string>

#include "app/about_dialog.h"
#include "app/gtk_window.h"
#include "app/page_dialogs.h"
#include "app/shortcuts_window.h"
#include "app/window_scripts.h"
#include "router/guard.h"
#include "site/site.h"

namespace kelvanis {

GtkMenuItem* GtkMainWindow::AddHelpMenu(GtkWidget* menu_bar) {
  GtkWidget* help = gtk_menu_item_new_with_mnemonic("ヘルプ(_E)");
  GtkWidget* menu = gtk_menu_new();
  keys_item_ = GTK_MENU_ITEM(gtk_menu_item_new_with_mnemonic("キー操作の一覧(_K)"));
  backups_item_ = GTK_MENU_ITEM(gtk_menu_item_new_with_mnemonic("バックアップから戻す(_B)…"));
  about_item_ = GTK_MENU_ITEM(gtk_menu_item_new_with_mnemonic("Kelvanis について(_A)"));
  GtkAccelLabel* keys_label = GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(keys_item_)));
  gtk_accel_label_set_accel(keys_label, GDK_KEY_F1, GdkModifierType(0));
  g_signal_connect_swapped(
      keys_item_, "activate",
      G_CALLBACK(+[](GtkMainWindow* window) { ShowShortcutsWindow(window->window_); }), this);
  g_signal_connect_swapped(
      about_item_, "activate",
      G_CALLBACK(+[](GtkMainWindow* window) { ShowAboutDialog(window->window_); }), this);
  g_signal_connect_swapped(backups_item_, "activate", G_CALLBACK(+[](GtkMainWindow* window) {
                             window->LeavePageThen(Leaving::kMove,
                                                   [window] { window->form_->ShowBackupsPage(); });
                           }),
                           this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), GTK_WIDGET(keys_item_));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), GTK_WIDGET(backups_item_));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), GTK_WIDGET(about_item_));
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(help), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_bar), help);
  return GTK_MENU_ITEM(help);
}

bool GtkMainWindow::OnDesktopKey(guint modifiers, guint key) {
  const bool control = (modifiers & GDK_CONTROL_MASK) != 0;
  const bool only_control = modifiers == GDK_CONTROL_MASK;
  if (only_control && key == GDK_KEY_n) {
    LeavePageThen(Leaving::kMove, [this] { form_->ShowNewEntryPage(); });
  } else if (only_control &&
             (key == GDK_KEY_s || key == GDK_KEY_Return || key == GDK_KEY_KP_Enter)) {
    // Only on a page of the local service; elsewhere the key does nothing.
    if (!web_->CurrentUrl().starts_with(kSiteBaseUrl)) return false;
    // The form's own submission, on the user's key (submit_entry_form.js).
    web_->RunScript(scripts::kSubmitEntryForm);
  } else if ((control && key == GDK_KEY_question) || (modifiers == 0 && key == GDK_KEY_F1)) {
    ShowShortcutsWindow(window_);
  } else {
    return false;
  }
  return true;
}

}  // namespace kelvanis
