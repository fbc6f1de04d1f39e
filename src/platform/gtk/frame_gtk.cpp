// Apart from the other GTK files: the X11 headers define names such as None and Status.

#include "platform/gtk/frame_gtk.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <poll.h>
#endif

namespace ui::gtk {

#ifdef GDK_WINDOWING_X11
namespace {

// A window manager answers at once; one that is busy costs the dialog no more than this.
constexpr gint64 kPatienceMicroseconds = 250000;

std::optional<Frame> ReadFrameExtents(Display* display, Window window, Atom extents) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::optional<Frame> frame;
  if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_CARDINAL && format == 32 && count == 4) {
    // Format 32 comes as longs, whatever their size.
    const auto* values = reinterpret_cast<const long*>(data);
    frame = Frame{static_cast<int>(values[0]), static_cast<int>(values[2]),
                  static_cast<int>(values[1]), static_cast<int>(values[3])};
  }
  if (data)
    XFree(data);
  return frame;
}

struct Change {
  Window window;
  Atom property;
  bool seen;
};

// Looks through the queue without taking anything from it: GDK reads every event as usual.
Bool SeesChange(Display*, XEvent* event, XPointer data) {
  auto* change = reinterpret_cast<Change*>(data);
  if (event->type == PropertyNotify && event->xproperty.window == change->window &&
      event->xproperty.atom == change->property)
    change->seen = true;
  return False;
}

// Waits until the property has changed on the window since the last look, or the end has come.
bool WaitForChange(Display* display, Window window, Atom property, gint64 end) {
  Change change{window, property, false};
  while (true) {
    XEvent unused;
    XCheckIfEvent(display, &unused, SeesChange, reinterpret_cast<XPointer>(&change));
    if (change.seen)
      return true;
    gint64 left = end - g_get_monotonic_time();
    if (left <= 0)
      return false;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>((left + 999) / 1000));
    XEventsQueued(display, QueuedAfterReading);
  }
}

// The frame as the property gives it, waited for by its change up to the end (none: no wait).
std::optional<Frame> AwaitFrameExtents(GdkWindow* native, std::optional<gint64> end) {
  Display* display = GDK_WINDOW_XDISPLAY(native);
  Window xid = GDK_WINDOW_XID(native);
  Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  while (true) {
    if (std::optional<Frame> frame = ReadFrameExtents(display, xid, extents))
      return frame;
    if (!end || !WaitForChange(display, xid, extents, *end))
      return std::nullopt;
  }
}

bool Says(GdkWindow* native, const char* hint) {
  return gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(native),
                                             gdk_atom_intern_static_string(hint));
}

} // namespace
#endif

std::optional<Frame> FrameToBe(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* native = gtk_widget_get_window(window);
  if (!native || !GDK_IS_X11_WINDOW(native) || !Says(native, "_NET_REQUEST_FRAME_EXTENTS"))
    return std::nullopt;
  Display* display = GDK_WINDOW_XDISPLAY(native);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = GDK_WINDOW_XID(native);
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(display, GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(native))),
             False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  return AwaitFrameExtents(native, g_get_monotonic_time() + kPatienceMicroseconds);
#else
  (void)window;
  return std::nullopt;
#endif
}

std::optional<Frame> FrameSaid(GtkWidget* window, bool patient) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* native = gtk_widget_get_window(window);
  if (!native || !GDK_IS_X11_WINDOW(native) || !Says(native, "_NET_FRAME_EXTENTS"))
    return std::nullopt;
  std::optional<gint64> end;
  if (patient)
    end = g_get_monotonic_time() + kPatienceMicroseconds;
  return AwaitFrameExtents(native, end);
#else
  (void)window;
  (void)patient;
  return std::nullopt;
#endif
}

} // namespace ui::gtk
