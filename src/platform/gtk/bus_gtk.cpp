#include "platform/gtk/bus_gtk.h"

#include "ui/reports.h"

#include <gio/gio.h>

#include <string>

namespace ui::gtk {

namespace {

std::string& Title() {
  static std::string title;
  return title;
}

// The accessibility bridge starts unless NO_AT_BRIDGE holds a number other than 0, as it reads
// the variable itself; it reaches assistive technology through a bus that the session bus
// started, and which ends with it.
bool BridgeOn() {
  const gchar* noBridge = g_getenv("NO_AT_BRIDGE");
  return !noBridge || g_ascii_strtod(noBridge, nullptr) == 0;
}

// Runs before the connection's own closed handler, which raises SIGTERM on a connection that
// exits on close: the shared bus connections do, and nothing else of ours does.
gboolean OnClosed(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* connection = G_DBUS_CONNECTION(g_value_get_object(&params[0]));
  bool vanished = g_value_get_boolean(&params[1]);
  if (!g_dbus_connection_get_exit_on_close(connection))
    return TRUE;
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  static bool said = false;
  if (vanished && BridgeOn() && !said) {
    said = true;
    ReportWarning(Title(), "the session bus has gone; assistive technology can no longer read "
                           "the window");
  }
  return TRUE;
}

} // namespace

void KeepRunningWithoutBus(const std::string& title) {
  static bool hooked = false;
  if (hooked)
    return;
  hooked = true;
  Title() = title;
  gpointer connectionClass = g_type_class_ref(G_TYPE_DBUS_CONNECTION);
  g_signal_add_emission_hook(g_signal_lookup("closed", G_TYPE_DBUS_CONNECTION), 0, OnClosed,
                             nullptr, nullptr);
  g_type_class_unref(connectionClass);
}

} // namespace ui::gtk
