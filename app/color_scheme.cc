/*
 * Decides at construction, from GTK's own dark preference and the theme names, whether the program
 * prefers dark, then follows the desktop settings portal over the session bus. The constructor
 * requests the bus asynchronously. OnBus subscribes to SettingChanged and then reads the current
 * value. OnRead and OnChanged both pass the value to Apply, which sets GTK's dark preference. The
 * destructor cancels the shared cancellable, which ends a pending bus request or read with an
 * error, and removes the subscription.
 */
#include "app/color_scheme.h"

#include <cstdlib>
#include <cstring>

namespace kelvanis {

namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettings[] = "org.freedesktop.portal.Settings";
constexpr char kNamespace[] = "org.freedesktop.appearance";
constexpr char kKey[] = "color-scheme";
constexpr int kPortalTimeoutMs = 2000;

// The innermost value of variants in variants (Read answers "v" of "v").
GVariant* Unboxed(GVariant* value) {
  // Takes a reference of its own, so each step can release the value it replaces and the caller
  // owns whatever comes back.
  g_variant_ref(value);
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

}  // namespace

bool IsDarkThemeName(const char* name) {
  if (name == nullptr) return false;
  const size_t length = std::strlen(name);
  // Something must come before the suffix: ":dark" alone (length 5) is not dark, while
  // "Adwaita:dark" (length 12) is.
  return length > 5 && std::strcmp(name + length - 5, ":dark") == 0;
}

ColorSchemeFollower::ColorSchemeFollower(GtkSettings* settings) : settings_(settings) {
  gboolean prefer_dark = FALSE;
  g_autofree char* theme = nullptr;
  g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme, nullptr);
  theme_dark_ = prefer_dark || IsDarkThemeName(std::getenv("GTK_THEME")) || IsDarkThemeName(theme);
  // Set at once, so the choice holds even when no portal ever answers.
  if (theme_dark_) g_object_set(settings_, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), &ColorSchemeFollower::OnBus, this);
}

ColorSchemeFollower::~ColorSchemeFollower() {
  g_cancellable_cancel(cancellable_.get());
  // A subscription exists only if OnBus ran. If the bus never arrived there is nothing to remove.
  if (bus_ && subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void ColorSchemeFollower::OnBus(GObject* /*source*/, GAsyncResult* result, gpointer self) {
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (bus == nullptr) return;  // no session bus, or the follower is gone
  auto* follower = static_cast<ColorSchemeFollower*>(self);
  follower->bus_.reset(bus);
  // The match is on the namespace as the first argument only. Other keys in that namespace still
  // arrive, so OnChanged checks the key itself.
  follower->subscription_ = g_dbus_connection_signal_subscribe(
      bus, kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
      &ColorSchemeFollower::OnChanged, follower, nullptr);
  g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "Read",
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, follower->cancellable_.get(),
                         &ColorSchemeFollower::OnRead, follower);
}

void ColorSchemeFollower::OnRead(GObject* source, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;  // no portal: the theme decides
  g_autoptr(GVariant) answer =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (answer == nullptr) return;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(answer, "(v)", &value);
  static_cast<ColorSchemeFollower*>(self)->Apply(value);
}

void ColorSchemeFollower::OnChanged(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                                    const gchar* /*path*/, const gchar* /*interface*/,
                                    const gchar* /*signal*/, GVariant* parameters, gpointer self) {
  const char* space = nullptr;
  const char* key = nullptr;
  g_autoptr(GVariant) value = nullptr;
  // Checked first because g_variant_get with a format that does not match the value's type fails.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  // The &s strings are borrowed from `parameters` and need no freeing.
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  if (std::strcmp(space, kNamespace) != 0 || std::strcmp(key, kKey) != 0) return;
  static_cast<ColorSchemeFollower*>(self)->Apply(value);
}

void ColorSchemeFollower::Apply(GVariant* value) {
  g_autoptr(GVariant) scheme = Unboxed(value);
  // Anything that is not a uint32 after unboxing is ignored and leaves the current preference as
  // it was.
  if (scheme == nullptr || !g_variant_is_of_type(scheme, G_VARIANT_TYPE_UINT32)) return;
  // A value outside 0 to 2 matches no case and changes nothing.
  switch (static_cast<PortalScheme>(g_variant_get_uint32(scheme))) {
    case PortalScheme::kDark:
      g_object_set(settings_, "gtk-application-prefer-dark-theme", TRUE, nullptr);
      break;
    case PortalScheme::kLight:
      g_object_set(settings_, "gtk-application-prefer-dark-theme", FALSE, nullptr);
      break;
    case PortalScheme::kNone:
      // No portal preference goes back to the startup decision, so a dark theme name stays dark.
      g_object_set(settings_, "gtk-application-prefer-dark-theme", theme_dark_, nullptr);
      break;
  }
}

}  // namespace kelvanis
