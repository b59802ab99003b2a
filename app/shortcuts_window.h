// The window that lists every key of the program (Ctrl+? and F1), a GTK
// shortcuts window made from the one table of keys (shortcuts.h), titled
// kShortcutsTitle.
#pragma once

#include <gtk/gtk.h>

#include "texts/texts.h"

namespace kelvanis {

// Shows the list over `parent`; closing it (Escape, its close button)
// destroys it.
void ShowShortcutsWindow(GtkWindow* parent);

}  // namespace kelvanis
