#pragma once

// The end of the display connection, apart from the widget set: Xlib's headers define names
// (None, Status) that the rest of it uses.

#include <string>

namespace ui::gtk {

// From now on a lost X display connection (the server gone, the client killed) ends the
// program through ui::EndProgram, naming the display, instead of GDK's exit without a word
// about the state lines. Does nothing on a display that is not X11.
void EndWhenDisplayLost(const std::string& title);

} // namespace ui::gtk
