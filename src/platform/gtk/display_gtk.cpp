#include "platform/gtk/display_gtk.h"

#include "ui/program_end.h"

#include <gdk/gdkx.h>

#include <string_view>
#include <utility>

namespace ui::gtk {

namespace {

std::string& Title() {
  static std::string title;
  return title;
}

std::string& WaylandName() {
  static std::string name;
  return name;
}

// Xlib ends the program once this returns: it ends it itself, after the state lines.
int OnDisplayLost(Display* display) {
  EndProgram(Title(), std::string("lost the connection to the display ") + DisplayString(display));
}

// GDK's Wayland backend says that it lost the compositor in a message and then exits at once;
// the message is the last moment to end the program after its state lines. Every other
// message is written as GLib would.
GLogWriterOutput OnLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  std::string_view domain, text;
  for (gsize i = 0; i < count; ++i) {
    std::string_view key = fields[i].key;
    if (fields[i].length < 0 && (key == "GLIB_DOMAIN" || key == "MESSAGE"))
      (key == "GLIB_DOMAIN" ? domain : text) = static_cast<const char*>(fields[i].value);
  }
  if (domain == "Gdk" && (level & G_LOG_LEVEL_MESSAGE) &&
      (text.starts_with("Error reading events from display") ||
       text.starts_with("Error flushing display") ||
       text.find("dispatching to Wayland display") != std::string_view::npos))
    EndProgram(Title(), "lost the connection to the display " + WaylandName());
  return g_log_writer_default(level, fields, count, data);
}

} // namespace

void EndWhenDisplayLost(const std::string& title) {
  // GLib takes one log writer per process, whatever widget sets it starts.
  static bool watching = false;
  if (std::exchange(watching, true))
    return;
  Title() = title;
  GdkDisplay* display = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(display)) {
    XSetIOErrorHandler(OnDisplayLost);
  } else {
    WaylandName() = gdk_display_get_name(display);
    g_log_set_writer_func(OnLog, nullptr, nullptr);
  }
}

} // namespace ui::gtk
