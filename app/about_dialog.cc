#include "app/about_dialog.h"

#include <string>

namespace kelvanis {

namespace {

// What the program works with, and under which terms each is distributed.
const char* kCredits[] = {
    kIpadicCredit, kIcuCredit, kMecabCredit, kSqliteCredit, nullptr,
};

// The licence itself, as packaging/copyright states it.
constexpr char kMitLicence[] =
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this "
    "software and associated documentation files (the \"Software\"), to deal in the Software "
    "without restriction, including without limitation the rights to use, copy, modify, merge, "
    "publish, distribute, sublicense, and/or sell copies of the Software, and to permit persons "
    "to whom the Software is furnished to do so, subject to the following conditions:\n\n"
    "The above copyright notice and this permission notice shall be included in all copies or "
    "substantial portions of the Software.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, "
    "INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR "
    "PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE "
    "FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR "
    "OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER "
    "DEALINGS IN THE SOFTWARE.";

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
  // The licence in the program's own words around it: GTK's notice for a
  // licence type would be in GTK's language, not the program's.
  gtk_about_dialog_set_license(about, (std::string(kLicenceNotice) + "\n\n" + kMitLicence).c_str());
  gtk_about_dialog_set_wrap_license(about, TRUE);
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
