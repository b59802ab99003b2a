// The About dialog, titled kAboutTitle: the program's names in English and Japanese, its
// version from the build, its licence (MIT, after a notice in Japanese), the project's web site
// when the build names one (KELVANIS_HOMEPAGE), and the data and libraries it works with: the IPA
// dictionary, ICU, MeCab and SQLite.
#pragma once

#include <gtk/gtk.h>

#include "texts/texts.h"

namespace kelvanis {

// Shows the dialog over `parent`; its close button destroys it.
void ShowAboutDialog(GtkWindow* parent);

}  // namespace kelvanis
