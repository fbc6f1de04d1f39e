#pragma once

// The session bus is none of the program's ends. GDBus's shared bus connections, which GTK's
// input method module opens, end the process by SIGTERM when their bus goes away; the window
// does not need the bus.

#include <string>

namespace ui::gtk {

// From now on the end of a D-Bus connection leaves the program running. A lost session bus is
// said once on standard error while the accessibility bridge is on, which loses its bus with
// it.
void KeepRunningWithoutBus(const std::string& title);

} // namespace ui::gtk
