#pragma once

// The end of the display connection, apart from the widget set: Xlib's headers define names
// (None, Status) that the rest of it uses.

#include <string>

namespace ui::gtk {

// From now on a lost display connection (the X server gone, the client killed, the Wayland
// compositor gone) ends the program through ui::EndProgram, naming the display, instead of
// GDK's exit without a word and without the state lines.
void EndWhenDisplayLost(const std::string& title);

} // namespace ui::gtk
