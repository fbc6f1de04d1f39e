#include "ui/widgetset/gtk/display_gtk.h"

#include "ui/program_end.h"

#include <gdk/gdkx.h>

namespace ui::gtk {

namespace {

std::string& Title() {
  static std::string title;
  return title;
}

// Xlib ends the program once this returns: it ends it itself, after the state lines.
int OnDisplayLost(Display* display) {
  EndProgram(Title(), std::string("lost the connection to the display ") + DisplayString(display));
}

} // namespace

void EndWhenDisplayLost(const std::string& title) {
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
    return;
  Title() = title;
  XSetIOErrorHandler(OnDisplayLost);
}

} // namespace ui::gtk
