// Apart from the other GTK files: the X11 headers define names such as None and Status.

#include "platform/gtk/outside_gtk.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <vector>

namespace ui::gtk {

namespace {

struct Watch {
  GtkWidget* window;
  DestroyedFromOutside gone;
  gpointer data;
};

std::vector<Watch>& Watches() {
  static std::vector<Watch> watches;
  return watches;
}

#ifdef GDK_WINDOWING_X11
// X windows of ours that another program destroyed: requests still on their way to the server
// for them fail.
std::vector<XID>& Gone() {
  static std::vector<XID> gone;
  return gone;
}

XErrorHandler previousHandler = nullptr;

// The watch of the window whose X window it is; none: end().
std::vector<Watch>::iterator WatchOf(Window xid) {
  auto& watches = Watches();
  return std::find_if(watches.begin(), watches.end(), [&](const Watch& w) {
    GdkWindow* window = gtk_widget_get_window(w.window);
    return window && GDK_IS_X11_WINDOW(window) && GDK_WINDOW_XID(window) == xid;
  });
}

bool Ours(XID resource) {
  const auto& gone = Gone();
  return std::find(gone.begin(), gone.end(), resource) != gone.end() ||
         WatchOf(resource) != Watches().end();
}

// Set once an error names a window of ours: one that another program destroyed.
bool lost = false;

// Our own requests never name a window of ours that does not exist: an error about one comes
// from a window another program destroyed, for a request sent before the program learnt of it
// (its DestroyNotify may still be waiting). From then on, requests about what was made from
// the window (its pictures and pixmaps) fail as well; those errors are left out too. GDK's
// handler, with its traps, has every other error.
int OnXError(Display* display, XErrorEvent* error) {
  bool missing = error->error_code == BadWindow || error->error_code == BadDrawable ||
                 error->error_code == BadMatch || error->error_code == BadPixmap;
  if (missing && Ours(error->resourceid))
    lost = true;
  // Extensions (request codes from 128 on) have errors of their own for such resources.
  if (lost && (missing || (error->request_code >= 128 && error->error_code >= 128)))
    return 0;
  return previousHandler ? previousHandler(display, error) : 0;
}

Bool IsWatchedDestroy(Display*, XEvent* event, XPointer) {
  return event->type == DestroyNotify && WatchOf(event->xdestroywindow.window) != Watches().end();
}

void Destroyed(Display* xdisplay, Window xid) {
  auto it = WatchOf(xid);
  Watch watch = *it;
  Watches().erase(it);
  Gone().push_back(xid);
  lost = true;
  // The errors of the requests sent so far reach the handler above now, while no trap of GDK's
  // would take them; those of the destruction fall within the trap.
  XSync(xdisplay, False);
  GdkDisplay* display = gtk_widget_get_display(watch.window);
  gdk_x11_display_error_trap_push(display);
  watch.gone(watch.window, watch.data);
  gdk_x11_display_error_trap_pop_ignored(display);
}

// Runs before GDK translates the event, so GDK never sees the X window go on its own. The
// events that come before the DestroyNotify (the window unmapped, its focus lost, the pointer
// gone) are about a window that is gone as well, and GDK would ask the server about it in vain:
// every event looks ahead for the DestroyNotify of a watched window among those received.
GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(native);
  if (Watches().empty())
    return GDK_FILTER_CONTINUE;
  Display* xdisplay = event->xany.display;
  if (event->type == DestroyNotify && WatchOf(event->xdestroywindow.window) != Watches().end()) {
    Destroyed(xdisplay, event->xdestroywindow.window);
    return GDK_FILTER_REMOVE;
  }
  XEvent destroy;
  if (!XCheckIfEvent(xdisplay, &destroy, IsWatchedDestroy, nullptr))
    return GDK_FILTER_CONTINUE;
  Window xid = destroy.xdestroywindow.window;
  Destroyed(xdisplay, xid);
  // GDK no longer knows the window: what else comes for it finds no window and goes.
  return event->type != GenericEvent && event->xany.window == xid ? GDK_FILTER_REMOVE
                                                                  : GDK_FILTER_CONTINUE;
}
#endif

} // namespace

void WatchOutsideDestroy(GtkWidget* window, DestroyedFromOutside gone, gpointer data) {
#ifdef GDK_WINDOWING_X11
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(window)))
    return;
  static const bool filtering = [] {
    gdk_window_add_filter(nullptr, OnXEvent, nullptr);
    previousHandler = XSetErrorHandler(OnXError);
    return true;
  }();
  static_cast<void>(filtering);
  Watches().push_back({window, gone, data});
#else
  static_cast<void>(window);
  static_cast<void>(gone);
  static_cast<void>(data);
#endif
}

void UnwatchOutsideDestroy(GtkWidget* window) {
  auto& watches = Watches();
  watches.erase(std::remove_if(watches.begin(), watches.end(),
                               [&](const Watch& w) { return w.window == window; }),
                watches.end());
}

} // namespace ui::gtk
