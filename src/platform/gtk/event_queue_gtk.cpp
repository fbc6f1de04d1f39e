// Apart from the other GTK files: the X11 headers define names such as None and Status.

#include "platform/gtk/event_queue_gtk.h"

#include <algorithm>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlibint.h>
#include <gdk/gdkx.h>
#undef min
#undef max
#ifdef __GLIBC__
#include <malloc.h>
#endif
#endif

namespace ui::gtk {

namespace {

#ifdef GDK_WINDOWING_X11
// The queue is a few dozen events long in ordinary use; spares beyond this many are a burst's.
constexpr int kLongQueue = 1024;

// The longest the queue has been since its spares were last given back.
int longest = 0;

// Xlib's entries waiting for reuse, freed; the pages they and the burst's other allocations
// held go back to the system, which a free alone would not do for pages inside the heap.
void FreeSpares(Display* xdisplay) {
  LockDisplay(xdisplay);
  _XQEvent* spare = xdisplay->qfree;
  xdisplay->qfree = nullptr;
  UnlockDisplay(xdisplay);
  while (spare) {
    _XQEvent* next = spare->next;
    Xfree(spare);
    spare = next;
  }
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// Runs for each event as GDK takes it from the queue, which then holds the events behind it.
GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer) {
  Display* xdisplay = static_cast<const XEvent*>(native)->xany.display;
  int queued = XQLength(xdisplay);
  longest = std::max(longest, queued);
  if (queued == 0 && longest > kLongQueue) {
    longest = 0;
    FreeSpares(xdisplay);
  }
  return GDK_FILTER_CONTINUE;
}
#endif

} // namespace

void GiveBackEventQueue(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  if (!GDK_IS_X11_DISPLAY(display))
    return;
  static const bool filtering = [] {
    gdk_window_add_filter(nullptr, OnXEvent, nullptr);
    return true;
  }();
  static_cast<void>(filtering);
#else
  static_cast<void>(display);
#endif
}

} // namespace ui::gtk
