#include "app/about_dialog.h"

namespace kelvanis {

namespace {

// What the program works with, and under which terms each is distributed.
const char* kCredits[] = {
    kIpadicCredit, kIcuCredit, kMecabCredit, kSqliteCredit, nullptr,
};

}  // namespace

void ShowAboutDialog(GtkWindow* parent) {
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(gtk_about_dialog_new());
  gtk_window_set_transient_for(GTK_WINDOW(about), parent);
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(about), TRUE);
  gtk_about_dialog_set_program_name(about, "Kelvanis Personal");
  gtk_about_dialog_set_version(about, KELVANIS_VERSION);
  gtk_about_dialog_set_comments(about, kAboutComments);
  gtk_about_dialog_set_copyright(about, "© 2026 The Kelvanis Personal developers");
  gtk_about_dialog_set_license_type(about, GTK_LICENSE_MIT_X11);
  if (KELVANIS_HOMEPAGE[0] != '\0') gtk_about_dialog_set_website(about, KELVANIS_HOMEPAGE);
  if (GdkPixbuf* icon = gtk_window_get_icon(parent)) {
    gtk_about_dialog_set_logo(about, icon);
  } else if (const char* name = gtk_window_get_icon_name(parent)) {
    gtk_about_dialog_set_logo_icon_name(about, name);
  }
  const char* authors[] = {"The Kelvanis Personal developers", nullptr};
  gtk_about_dialog_set_authors(about, authors);
  gtk_about_dialog_add_credit_section(about, kCreditsHeading, kCredits);
  // Set last: the program name sets a title of its own.
  gtk_window_set_title(GTK_WINDOW(about), kAboutTitle);
  g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(GTK_WIDGET(about));
}

}  // namespace kelvanis
