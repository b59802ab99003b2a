// Kelvanis Personal: opens the main window and runs until it is closed.
//
// The program is a GtkApplication whose id names its data folder
// (app/application_id.h): a second start on the same folder finds the first
// on the session bus, which brings its window forward, and ends. Without a
// session bus every start opens its own window. The exit status is 1 when
// the data folder cannot be found or the window cannot be opened.
#include <gtk/gtk.h>

#include <exception>
#include <memory>
#include <string>

#include "app/application_id.h"
#include "app/gtk_window.h"
#include "datadir/data_folder.h"
#include "router/status_text.h"

namespace {

void ShowError(const char* message) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", message);
  gtk_window_set_title(GTK_WINDOW(dialog), "Kelvanis");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

// The one window, and whether it could not be opened.
struct Program {
  std::unique_ptr<kelvanis::GtkMainWindow> window;
  bool failed = false;
};

// "activate": the first start opens the window, every later one (here or
// from a second process) brings it forward.
void OnActivate(GtkApplication* application, gpointer data) {
  auto& program = *static_cast<Program*>(data);
  if (program.window) {
    if (!program.window->closed()) gtk_window_present(program.window->window());
    return;
  }
  try {
    program.window = std::make_unique<kelvanis::GtkMainWindow>();
    gtk_application_add_window(application, program.window->window());
    program.window->Show();
  } catch (const std::exception& e) {
    program.failed = true;
    ShowError(e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname("Kelvanis");
  g_set_application_name("Kelvanis");
  gtk_init(&argc, &argv);
  const kelvanis::DataFolder folder = kelvanis::LocateDataFolder(kelvanis::ProgramPath());
  if (folder.dir.empty()) {
    // No home folder for the user's data folder.
    ShowError(kelvanis::DataFolderProblemText(kelvanis::PrepareDataFolder(folder)).c_str());
    return 1;
  }
  const std::string id = kelvanis::InstanceId(folder, kelvanis::DefaultUserDataFolder());
  g_autoptr(GtkApplication) application =
      gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  Program program;  // goes before the application
  g_signal_connect(application, "activate", G_CALLBACK(OnActivate), &program);
  // The program's arguments are not read.
  const int status = g_application_run(G_APPLICATION(application), 0, nullptr);
  return status != 0 || program.failed ? 1 : 0;
}
