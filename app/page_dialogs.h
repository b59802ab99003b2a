// The program's own dialogs on GTK: the questions of pages (alert, confirm,
// prompt, leaving a page) and the window's own yes/no questions. Each is a
// modal message dialog transient for the main window, titled "Kelvanis",
// with Japanese buttons; none runs a nested main loop: the answer arrives
// later, from the dialog's response.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace kelvanis {

// Makes `view` show its pages' dialogs as the program's own, transient for
// `parent`, instead of drawing WebKit's inside the page. The page waits for
// the answer; the "no" button is the default, so Enter alone never confirms.
void ShowPageDialogsAsOwn(WebKitWebView* view, GtkWindow* parent);

// Asks `question` with the buttons `no_label` (the default, also Escape)
// and `yes_label`; `on_answer` gets true for `yes_label`. When `parent` is
// destroyed first, `on_answer` is dropped uncalled.
void AskQuestion(GtkWindow* parent, const std::string& question, const char* no_label,
                 const char* yes_label, std::function<void(bool yes)> on_answer);

}  // namespace kelvanis
