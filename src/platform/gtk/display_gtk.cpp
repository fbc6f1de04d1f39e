#include "platform/gtk/display_gtk.h"

#include "ui/ends.h"
#include "ui/program_end.h"
#include "ui/standard_error.h"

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
// the message is the last moment to end the program after its state lines. A fatal message
// would end it by a breakpoint trap once this returns. Every other message is written as GLib
// would, through the program's writer of standard error.
GLogWriterOutput OnLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  const char* domain = nullptr;
  std::string_view text;
  for (gsize i = 0; i < count; ++i) {
    std::string_view key = fields[i].key;
    if (fields[i].length >= 0)
      continue;
    if (key == "GLIB_DOMAIN")
      domain = static_cast<const char*>(fields[i].value);
    else if (key == "MESSAGE")
      text = static_cast<const char*>(fields[i].value);
  }
  std::string_view from = domain ? domain : "";
  if (!WaylandName().empty() && from == "Gdk" && (level & G_LOG_LEVEL_MESSAGE) &&
      (text.starts_with("Error reading events from display") ||
       text.starts_with("Error flushing display") ||
       text.find("dispatching to Wayland display") != std::string_view::npos))
    EndProgram(Title(), "lost the connection to the display " + WaylandName());
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL))
    EndProgram(Title(), (from.empty() ? "" : std::string(from) + ": ") + std::string(text));
  if (g_log_writer_default_would_drop(level, domain))
    return G_LOG_WRITER_HANDLED;
  gchar* line = g_log_writer_format_fields(level, fields, count, g_log_writer_supports_color(2));
  SayOnStandardError(line);
  g_free(line);
  return G_LOG_WRITER_HANDLED;
}

} // namespace

void TakeToolkitMessages(const std::string& title) {
  // GLib takes one log writer per process, whatever widget sets it starts.
  static bool taken = false;
  if (std::exchange(taken, true))
    return;
  Title() = title;
  g_log_set_writer_func(OnLog, nullptr, nullptr);
}

void EndWhenDisplayLost() {
  static bool watching = false;
  if (std::exchange(watching, true))
    return;
  GdkDisplay* display = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(display)) {
    XSetIOErrorHandler(OnDisplayLost);
    Display* x = gdk_x11_display_get_xdisplay(display);
    ends::WatchConnection(ConnectionNumber(x), [name = std::string(DisplayString(x))] {
      EndProgram(Title(), "lost the connection to the display " + name);
    });
  } else {
    WaylandName() = gdk_display_get_name(display);
  }
}

} // namespace ui::gtk
