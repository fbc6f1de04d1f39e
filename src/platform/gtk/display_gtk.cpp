#include "platform/gtk/display_gtk.h"

#include "ui/ends.h"
#include "ui/program_end.h"
#include "ui/raw_output.h"
#include "ui/standard_error.h"

#include <gdk/gdkx.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>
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

// A message as GLib's own writer puts it, less the time, and without converting it to the
// locale's character set: that conversion can fail (with too little memory for the converter)
// and then writes a line of its own on standard error, past the program's writer.
std::string LogLine(GLogLevelFlags level, std::string_view domain, std::string_view text) {
  const char* name = level & G_LOG_LEVEL_ERROR      ? "ERROR"
                     : level & G_LOG_LEVEL_CRITICAL ? "CRITICAL"
                     : level & G_LOG_LEVEL_WARNING  ? "WARNING"
                     : level & G_LOG_LEVEL_MESSAGE  ? "Message"
                     : level & G_LOG_LEVEL_INFO     ? "INFO"
                                                    : "DEBUG";
  std::string line;
  bool alert = level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
  if (alert)
    line += "(" + Title() + ":" + std::to_string(getpid()) + "): ";
  if (!domain.empty())
    line += std::string(domain) + "-";
  line += name;
  line += alert ? " **: " : ": ";
  line += text;
  return line;
}

// GDK's Wayland backend says that it lost the compositor in a message and then exits at once,
// and so does its X11 backend when the connection breaks while GDK opens it (before the
// program's own handler is set); the message is the last moment to end the program after its
// state lines, with its own line. A fatal message would end it by a breakpoint trap once this
// returns. Every other message is written through the program's writer of standard error.
GLogWriterOutput HandleLog(GLogLevelFlags level, const GLogField* fields, gsize count) {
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
  if (from == "Gdk") {
    // At any level: GTK says it as a debug message, which is otherwise dropped.
    constexpr std::string_view fatal = ": Fatal IO error ";
    std::size_t at = text.find(fatal);
    if (at != std::string_view::npos ||
        text.find(" lost its connection to the display ") != std::string_view::npos) {
      const char* x11 = std::getenv("DISPLAY");
      std::string line = std::string("lost the connection to the display ") + (x11 ? x11 : "");
      // GTK's own words for the cause pass through GLib's conversion, which may have failed.
      if (at != std::string_view::npos) {
        int cause = std::atoi(std::string(text.substr(at + fatal.size(), 4)).c_str());
        if (cause > 0)
          line += std::string(" (") + std::strerror(cause) + ")";
      }
      EndProgram(Title(), line);
    }
  }
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL))
    EndProgram(Title(), (from.empty() ? "" : std::string(from) + ": ") + std::string(text));
  if (g_log_writer_default_would_drop(level, domain))
    return G_LOG_WRITER_HANDLED;
  SayOnStandardError(LogLine(level, from, text));
  return G_LOG_WRITER_HANDLED;
}

// Called by GLib, so nothing may leave it: an exception would unwind through the toolkit's
// frames and leave its state half changed. GLib says its own failed allocations here, and the
// line may then find no memory either: the memory kept for the last words is given back and
// the message handled once more; one that cannot be said even then is lost.
GLogWriterOutput OnLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  try {
    return HandleLog(level, fields, count);
  } catch (...) {
  }
  raw::GiveMemoryForLastWords();
  try {
    return HandleLog(level, fields, count);
  } catch (...) {
    return G_LOG_WRITER_HANDLED;
  }
}

// What GLib and the libraries print: standard output holds the records alone, and the text is
// written as it is, without GLib's conversion to the locale's character set.
void OnPrint(const gchar* text) {
  std::string_view said = text;
  if (said.ends_with('\n'))
    said.remove_suffix(1);
  SayOnStandardError(said);
}

} // namespace

void TakeToolkitMessages(const std::string& title) {
  // GLib takes one log writer per process, whatever widget sets it starts.
  static bool taken = false;
  if (std::exchange(taken, true))
    return;
  Title() = title;
  g_log_set_writer_func(OnLog, nullptr, nullptr);
  g_set_print_handler(OnPrint);
  g_set_printerr_handler(OnPrint);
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
