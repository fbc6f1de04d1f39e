#pragma once

// The toolkit's messages and the end of the display connection, apart from the widget set:
// Xlib's headers define names (None, Status) that the rest of it uses.

#include <string>

namespace ui::gtk {

// From now on GLib's and GTK's messages go to standard error through the program's own writer
// of it, so that they never wait for its reader; a fatal one (GLib cannot make its main loop
// without descriptors or threads, say) ends the program through ui::EndProgram with one line,
// instead of a breakpoint trap. Before the toolkit starts.
void TakeToolkitMessages(const std::string& title);
// From now on a lost display connection (the X server gone, the client killed, the Wayland
// compositor gone) ends the program through ui::EndProgram, naming the display, instead of
// GDK's exit without a word and without the state lines; on X11 also while the window's
// thread waits.
void EndWhenDisplayLost();

} // namespace ui::gtk
