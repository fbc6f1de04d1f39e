// Apart from the other GTK files: the X11 headers define names such as None and Status.

#include "ui/widgetset/gtk/outside_gtk.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <vector>

namespace ui::gtk {

namespace {

// Tells a caller once when the X window under a GTK window is destroyed without its entry having
// been removed first. WatchOutsideDestroy records window, callback and data in one shared list;
// the event filter matches each DestroyNotify against it, and UnwatchOutsideDestroy takes entries
// out.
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
// Runs before GDK translates the event, so GDK never sees the X window go on its own.
GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != DestroyNotify)
    return GDK_FILTER_CONTINUE;
  auto& watches = Watches();
  auto it = std::find_if(watches.begin(), watches.end(), [&](const Watch& w) {
    // A widget not yet realized has no GdkWindow and cannot match.
    GdkWindow* window = gtk_widget_get_window(w.window);
    return window && GDK_IS_X11_WINDOW(window) &&
           GDK_WINDOW_XID(window) == event->xdestroywindow.window;
  });
  if (it == watches.end())
    return GDK_FILTER_CONTINUE;
  // Copied and erased before the call, since the callback may itself change the list, which would
  // invalidate the iterator.
  Watch watch = *it;
  watches.erase(it);
  GdkDisplay* display = gtk_widget_get_display(watch.window);
  // Requests the callback makes on the dead X window raise X errors, which would otherwise end the
  // program.
  gdk_x11_display_error_trap_push(display);
  watch.gone(watch.window, watch.data);
  gdk_x11_display_error_trap_pop_ignored(display);
  return GDK_FILTER_REMOVE;
}
#endif

} // namespace

void WatchOutsideDestroy(GtkWidget* window, DestroyedFromOutside gone, gpointer data) {
#ifdef GDK_WINDOWING_X11
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(window)))
    return;
  static const bool filtering = [] {
    gdk_window_add_filter(nullptr, OnXEvent, nullptr);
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

// Must run before the widget is freed: the list holds bare pointers, which the filter
// dereferences.
void UnwatchOutsideDestroy(GtkWidget* window) {
  auto& watches = Watches();
  watches.erase(std::remove_if(watches.begin(), watches.end(),
                               [&](const Watch& w) { return w.window == window; }),
                watches.end());
}

} // namespace ui::gtk
