#include "app/shortcuts_window.h"

#include "app/shortcuts.h"

namespace kelvanis {

void ShowShortcutsWindow(GtkWindow* parent) {
  GtkWidget* window =
      GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_WINDOW, "modal", TRUE, "transient-for", parent,
                              "title", kShortcutsTitle, "destroy-with-parent", TRUE, nullptr));
  GtkWidget* section =
      GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SECTION, "section-name", "keys", "title",
                              kShortcutsTitle, "max-height", 12, "visible", TRUE, nullptr));
  GtkWidget* group = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_GROUP, "title", "Kelvanis Personal",
                                             "visible", TRUE, nullptr));
  for (const Shortcut& shortcut : Shortcuts()) {
    GtkWidget* row =
        GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SHORTCUT, "accelerator", shortcut.accelerators,
                                "title", shortcut.title, "visible", TRUE, nullptr));
    gtk_container_add(GTK_CONTAINER(group), row);
  }
  gtk_container_add(GTK_CONTAINER(section), group);
  gtk_container_add(GTK_CONTAINER(window), section);
  // The shortcuts window hides itself on Escape; hidden, it is done with.
  g_signal_connect(window, "hide", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(window);
}

}  // namespace kelvanis
