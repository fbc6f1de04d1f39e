#pragma once

// Xlib keeps every entry its event queue has held, for reuse, until the display is closed: a
// burst of events that came faster than the window took them (a key held while the window
// waited for standard output's reader) would keep the queue's longest length, and the heap
// pages around it, for the rest of the session. Once a long queue has emptied, its spare
// entries are given back. X11 only.

#include <gtk/gtk.h>

namespace ui::gtk {

// Installs the give-back for the display's queue; once per process, later calls do nothing.
void GiveBackEventQueue(GdkDisplay* display);

} // namespace ui::gtk
