// Apart from the other GTK files: the X11 headers define names such as None and Status.

#include "platform/gtk/outside_gtk.h"

#include <algorithm>
#include <vector>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlibint.h>
#include <gdk/gdkx.h>
// Xlib's header for extensions (which hooks the reading of events) defines these.
#undef min
#undef max
#endif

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

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent previousWireToEvent = nullptr;

// The X windows of the DestroyNotify events that Xlib has read from the connection since the
// last event GDK took: a window's destruction is known as soon as it is received, however many
// events wait before it, with no search through the queue.
std::vector<Window>& Arrived() {
  static std::vector<Window> arrived;
  return arrived;
}

// Xlib's reading of an event from the connection into its queue.
Bool OnWireToEvent(Display* display, XEvent* event, xEvent* wire) {
  Bool keep = previousWireToEvent(display, event, wire);
  if (keep && event->type == DestroyNotify)
    Arrived().push_back(event->xdestroywindow.window);
  return keep;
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
// the destruction of a watched window is acted on as soon as its DestroyNotify is received.
GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(native);
  if (Watches().empty()) {
    Arrived().clear();
    return GDK_FILTER_CONTINUE;
  }
  Display* xdisplay = event->xany.display;
  // The last event received: what the connection holds now is read, so that a DestroyNotify
  // sent right behind it is seen before GDK handles it.
  if (XQLength(xdisplay) == 0)
    XEventsQueued(xdisplay, QueuedAfterReading);
  if (event->type == DestroyNotify) {
    Window xid = event->xdestroywindow.window;
    if (WatchOf(xid) != Watches().end()) {
      Destroyed(xdisplay, xid);
      return GDK_FILTER_REMOVE;
    }
    // Acted on when it was received: GDK no longer knows the window.
    const auto& gone = Gone();
    if (std::find(gone.begin(), gone.end(), xid) != gone.end())
      return GDK_FILTER_REMOVE;
  }
  if (Arrived().empty())
    return GDK_FILTER_CONTINUE;
  std::vector<Window> arrived;
  arrived.swap(Arrived());
  bool aboutGone = false;
  for (Window xid : arrived) {
    if (WatchOf(xid) == Watches().end())
      continue;
    Destroyed(xdisplay, xid);
    aboutGone = aboutGone || (event->type != GenericEvent && event->xany.window == xid);
  }
  // What else comes for a window GDK no longer knows finds no window and goes.
  return aboutGone ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}
#endif

} // namespace

void WatchOutsideDestroy(GtkWidget* window, DestroyedFromOutside gone, gpointer data) {
#ifdef GDK_WINDOWING_X11
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(window)))
    return;
  static const bool filtering = [window] {
    gdk_window_add_filter(nullptr, OnXEvent, nullptr);
    previousHandler = XSetErrorHandler(OnXError);
    Display* xdisplay = gdk_x11_display_get_xdisplay(gtk_widget_get_display(window));
    previousWireToEvent = XESetWireToEvent(xdisplay, DestroyNotify, OnWireToEvent);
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
