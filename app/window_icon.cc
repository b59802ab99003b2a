/*
 * Gives windows the program icon. It uses the icon theme's icon named kApplicationId when the
 * theme has one; otherwise it uses a 128-pixel pixbuf rendered from the built-in SVG. When neither
 * works, nothing is set.
 */
#include "app/window_icon.h"

#include <cstring>

#include "app/application_id.h"
#include "glib/gobject_ptr.h"

namespace kelvanis {

namespace {

constexpr int kIconSize = 128;

// The built-in SVG drawn at kIconSize; null when no loader reads SVG.
GdkPixbuf* BuiltInIcon() {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("svg", nullptr));
  if (!loader) return nullptr;
  gdk_pixbuf_loader_set_size(loader.get(), kIconSize, kIconSize);
  // Both the write and the close must succeed. The close runs even after a failed write, so the
  // loader is always finished.
  const bool read = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(kIconSvg),
                                            std::strlen(kIconSvg), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!read || !closed) return nullptr;
  GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // The pixbuf belongs to the loader, so a reference is taken before the loader is released, and
  // the caller owns it.
  return icon ? GDK_PIXBUF(g_object_ref(icon)) : nullptr;
}

}  // namespace

void SetProgramIcon(GtkWindow* window) {
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kApplicationId)) {
    gtk_window_set_default_icon_name(kApplicationId);
    gtk_window_set_icon_name(window, kApplicationId);
    return;
  }
  // The GTK setters take their own references, so this one is released on return.
  GObjectPtr<GdkPixbuf> icon(BuiltInIcon());
  if (!icon) return;
  gtk_window_set_default_icon(icon.get());
  gtk_window_set_icon(window, icon.get());
}

}  // namespace kelvanis
