// Apart from the other GTK files: the X11 headers define names such as None and Status.

#include "platform/gtk/frame_gtk.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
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

} // namespace
#endif

std::optional<Frame> FrameToBe(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* native = gtk_widget_get_window(window);
  if (!native || !GDK_IS_X11_WINDOW(native))
    return std::nullopt;
  GdkScreen* screen = gdk_window_get_screen(native);
  if (!gdk_x11_screen_supports_net_wm_hint(
          screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return std::nullopt;
  Display* display = GDK_WINDOW_XDISPLAY(native);
  Window xid = GDK_WINDOW_XID(native);
  Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = xid;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(display, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  gint64 end = g_get_monotonic_time() + kPatienceMicroseconds;
  while (true) {
    if (std::optional<Frame> frame = ReadFrameExtents(display, xid, extents))
      return frame;
    if (g_get_monotonic_time() > end)
      return std::nullopt;
    // The window manager's answer is a property it sets: looked for again shortly.
    g_usleep(1000);
  }
#else
  (void)window;
  return std::nullopt;
#endif
}

} // namespace ui::gtk
