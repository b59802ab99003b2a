// The window that lists every key of the program (Ctrl+? and F1), a GTK
// shortcuts window made from the one table of keys (shortcuts.h).
#pragma once

#include <gtk/gtk.h>

namespace kelvanis {

// The window's title.
inline constexpr char kShortcutsTitle[] = "キー操作の一覧";

// Shows the list over `parent`; closing it (Escape, its close button)
// destroys it.
void ShowShortcutsWindow(GtkWindow* parent);

}  // namespace kelvanis
