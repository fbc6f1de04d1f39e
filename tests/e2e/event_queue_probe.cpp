// A burst of events in Xlib's queue, taken by GTK's loop as the program's events are: prints
// how many spare entries Xlib keeps for reuse once the queue has emptied.

#include "platform/gtk/event_queue_gtk.h"

#include <X11/Xlibint.h>
#include <cstdio>
#include <cstdlib>
#include <gdk/gdkx.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GdkDisplay* display = gdk_display_get_default();
  ui::gtk::GiveBackEventQueue(display);
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = xdisplay;
  event.xclient.window = DefaultRootWindow(xdisplay);
  event.xclient.message_type = XInternAtom(xdisplay, "MACHPARAM_BURST", False);
  event.xclient.format = 32;
  int burst = argc > 1 ? std::atoi(argv[1]) : 0;
  for (int i = 0; i < burst; ++i)
    XPutBackEvent(xdisplay, &event);
  while (XQLength(xdisplay) > 0)
    g_main_context_iteration(nullptr, TRUE);
  int spares = 0;
  for (_XQEvent* spare = xdisplay->qfree; spare; spare = spare->next)
    ++spares;
  std::printf("%d\n", spares);
  return 0;
}
