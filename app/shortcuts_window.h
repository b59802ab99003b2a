// The window that lists every key of the program (Ctrl+? and F1), a GTK
// shortcuts window made from the one table of keys (shortcuts.h), titled
// kShortcutsTitle. It never outgrows the screen: where the table does not
// fit the monitor's height in one column (a small or scaled screen), it is
// cut into sections of the rows that fit, which the window's title button
// switches between (kShortcutsPageTitle).
#pragma once

#include <gtk/gtk.h>

#include "texts/texts.h"

namespace kelvanis {

// Shows the list over `parent`; closing it (Escape, its close button)
// destroys it.
void ShowShortcutsWindow(GtkWindow* parent);

}  // namespace kelvanis
