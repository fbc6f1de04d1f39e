#pragma once

// Another program can destroy a window's X window (xdotool windowclose, a window manager's
// force close). GDK would then drop the window under GTK's feet, and GTK's teardown of a window
// whose native window is gone reports criticals and reads freed memory. A watched window is
// told first instead, while GDK still holds its X window, and destroys itself the usual way:
// X's errors about the window that is gone are ignored meanwhile. X11 only; elsewhere nothing
// destroys our windows.

#include <gtk/gtk.h>

namespace ui::gtk {

// Called once, with the window whose X window is gone; it destroys the window
// (gtk_widget_destroy), and the watch ends.
using DestroyedFromOutside = void (*)(GtkWidget* window, gpointer data);

void WatchOutsideDestroy(GtkWidget* window, DestroyedFromOutside gone, gpointer data);
// Ends the watch; before the window is destroyed from inside.
void UnwatchOutsideDestroy(GtkWidget* window);

} // namespace ui::gtk
