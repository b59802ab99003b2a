// Light or dark, as the desktop prefers. GTK 3 does not read the desktop
// portal's colour scheme by itself, so the window does: when the settings
// portal (org.freedesktop.appearance color-scheme, read over the session
// bus and followed while the program runs) prefers dark, when GTK's own
// gtk-application-prefer-dark-theme is set, or when the theme is named
// "NAME:dark" (GTK_THEME or gtk-theme-name), GTK's preference for a dark
// theme is set. The window chrome follows it, and WebKitGTK follows it for
// the pages' prefers-color-scheme, which the page stylesheets answer.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "glib/gobject_ptr.h"

namespace kelvanis {

// The portal's color-scheme value: 0 no preference, 1 dark, 2 light.
enum class PortalScheme { kNone = 0, kDark = 1, kLight = 2 };

// Whether a theme name asks for its dark variant ("Adwaita:dark").
bool IsDarkThemeName(const char* name);

class ColorSchemeFollower {
 public:
  // Sets `settings`' preference at once from the theme, then from the portal
  // when it answers and whenever it changes.
  explicit ColorSchemeFollower(GtkSettings* settings);
  ~ColorSchemeFollower();
  ColorSchemeFollower(const ColorSchemeFollower&) = delete;
  ColorSchemeFollower& operator=(const ColorSchemeFollower&) = delete;

 private:
  static void OnBus(GObject* source, GAsyncResult* result, gpointer self);
  static void OnRead(GObject* source, GAsyncResult* result, gpointer self);
  static void OnChanged(GDBusConnection* connection, const gchar* sender, const gchar* path,
                        const gchar* interface, const gchar* signal, GVariant* parameters,
                        gpointer self);
  void Apply(GVariant* value);

  GtkSettings* settings_;
  bool theme_dark_ = false;  // the theme or GTK asked for dark before the portal
  GObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
  GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
};

}  // namespace kelvanis
