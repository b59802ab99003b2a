// The program's icon on its windows. The installed program's icon comes from
// the icon theme (named by the application id); a program folder, which no
// icon theme knows, gets the same picture from the SVG built into the
// program.
#pragma once

#include <gtk/gtk.h>

namespace kelvanis {

// packaging/kelvanis.svg, as the build read it.
extern const char kIconSvg[];

// Gives `window` and every later window of the program (dialogs) the icon.
void SetProgramIcon(GtkWindow* window);

}  // namespace kelvanis
