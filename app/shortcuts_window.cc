#include "app/shortcuts_window.h"

#include "app/shortcuts.h"

#include <algorithm>
#include <string>

#include "texts/fill.h"

namespace kelvanis {

namespace {

// The height a row of keys takes in the window, and what the window takes
// besides its rows (title bar, group title, margins), in logical pixels,
// as measured with the theme's fonts.
constexpr int kRowHeight = 42;
constexpr int kChromeHeight = 220;

// How many rows fit the work area of the monitor under `parent`; at least
// a few, however small the screen.
size_t RowsThatFit(GtkWindow* parent) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(parent));
  GdkWindow* under = gtk_widget_get_window(GTK_WIDGET(parent));
  GdkMonitor* monitor = under ? gdk_display_get_monitor_at_window(display, under)
                              : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return Shortcuts().size();
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return static_cast<size_t>(std::max(4, (area.height - kChromeHeight) / kRowHeight));
}

}  // namespace

void ShowShortcutsWindow(GtkWindow* parent) {
  GtkWidget* window =
      GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_WINDOW, "modal", TRUE, "transient-for", parent,
                              "title", kShortcutsTitle, "destroy-with-parent", TRUE, nullptr));
  // One column of the whole table where it fits the screen; else sections
  // of as many rows as fit, which the window's title switches between.
  const size_t total = Shortcuts().size();
  const size_t rows = std::min(total, RowsThatFit(parent));
  const size_t sections = (total + rows - 1) / rows;
  GtkWidget* group = nullptr;
  size_t row_index = 0;
  for (const Shortcut& shortcut : Shortcuts()) {
    if (row_index % rows == 0) {
      const size_t number = row_index / rows + 1;
      const std::string title =
          sections == 1 ? std::string(kShortcutsTitle)
                        : Fill(kShortcutsPageTitle, {{"page", std::to_string(number)},
                                                     {"pages", std::to_string(sections)}});
      GtkWidget* section = GTK_WIDGET(
          g_object_new(GTK_TYPE_SHORTCUTS_SECTION, "section-name",
                       ("keys" + std::to_string(number)).c_str(), "title", title.c_str(),
                       "max-height", static_cast<guint>(rows), "visible", TRUE, nullptr));
      group = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_GROUP, "title", "Kelvanis Personal",
                                      "visible", TRUE, nullptr));
      gtk_container_add(GTK_CONTAINER(section), group);
      gtk_container_add(GTK_CONTAINER(window), section);
    }
    ++row_index;
    GtkWidget* row =
        GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SHORTCUT, "accelerator", shortcut.accelerators,
                                "title", shortcut.title, "visible", TRUE, nullptr));
    gtk_container_add(GTK_CONTAINER(group), row);
  }
  // The shortcuts window hides itself on Escape; hidden, it is done with.
  g_signal_connect(window, "hide", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(window);
}

}  // namespace kelvanis
