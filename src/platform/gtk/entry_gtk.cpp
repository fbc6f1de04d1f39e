/*
 * Registers a run-time subclass of GtkEntry that replaces its GtkEditable set_selection_bounds and
 * its two height requests, and leaves the rest to GTK. Each replacement puts a check before, or a
 * cap after, the parent's own implementation, reached through entryEditable or EntryClass. The
 * height limit is kept as object data on the widget, so the instance needs no fields and the limit
 * can change later.
 */
#include "platform/gtk/entry_gtk.h"

#include <algorithm>

namespace ui::gtk {

namespace {

GtkEditableInterface* entryEditable = nullptr;

// GTK's entry empties its selection from the primary selection's clear callback, which runs
// while the X server's SelectionClear is the event being handled: another client has taken
// the primary selection.
bool LosingPrimary() {
  GdkEvent* event = gtk_get_current_event();
  bool losing = event && event->type == GDK_SELECTION_CLEAR &&
                event->selection.selection == GDK_SELECTION_PRIMARY;
  // The event is a copy that the caller must free, or null when none is being handled.
  if (event)
    gdk_event_free(event);
  return losing;
}

void SetSelectionBounds(GtkEditable* editable, gint start, gint end) {
  // Collapsing the selection at any other time, or selecting a range, still goes through.
  if (start == end && LosingPrimary())
    return;
  entryEditable->set_selection_bounds(editable, start, end);
}

void InitEditable(gpointer iface, gpointer) {
  auto* editable = static_cast<GtkEditableInterface*>(iface);
  entryEditable = static_cast<GtkEditableInterface*>(g_type_interface_peek_parent(editable));
  editable->set_selection_bounds = SetSelectionBounds;
}

constexpr const char* kMaxHeight = "machparam-max-height";

// Names the parent's class outright: the instance's own class would lead back into the overrides
// without end.
GtkWidgetClass* EntryClass() {
  return GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_ENTRY));
}

void Cap(GtkWidget* widget, gint* minimum, gint* natural) {
  // Missing data reads as 0, no limit. With 24, a request of 20 and 34 becomes 20 and 24.
  int most = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kMaxHeight));
  if (most > 0) {
    *minimum = std::min(*minimum, most);
    *natural = std::min(*natural, most);
  }
}

void PreferredHeight(GtkWidget* widget, gint* minimum, gint* natural) {
  EntryClass()->get_preferred_height(widget, minimum, natural);
  Cap(widget, minimum, natural);
}

void PreferredHeightAndBaseline(GtkWidget* widget, gint width, gint* minimum, gint* natural,
                                gint* minimumBaseline, gint* naturalBaseline) {
  EntryClass()->get_preferred_height_and_baseline_for_width(widget, width, minimum, natural,
                                                            minimumBaseline, naturalBaseline);
  Cap(widget, minimum, natural);
}

void InitClass(gpointer type, gpointer) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
  widget->get_preferred_height = PreferredHeight;
  widget->get_preferred_height_and_baseline_for_width = PreferredHeightAndBaseline;
}

GType EntryType() {
  static const GType type = [] {
    GTypeQuery entry;
    g_type_query(GTK_TYPE_ENTRY, &entry);
    GType own =
        g_type_register_static_simple(GTK_TYPE_ENTRY, "MachparamEntry", entry.class_size, InitClass,
                                      entry.instance_size, nullptr, GTypeFlags(0));
    const GInterfaceInfo editable{InitEditable, nullptr, nullptr};
    // Must come before the first instance initializes the class.
    g_type_add_interface_static(own, GTK_TYPE_EDITABLE, &editable);
    return own;
  }();
  return type;
}

} // namespace

GtkWidget* NewEntry(int maxHeight) {
  GtkWidget* entry = GTK_WIDGET(g_object_new(EntryType(), nullptr));
  SetEntryMaxHeight(entry, maxHeight);
  return entry;
}

void SetEntryMaxHeight(GtkWidget* entry, int maxHeight) {
  g_object_set_data(G_OBJECT(entry), kMaxHeight, GINT_TO_POINTER(maxHeight));
  // GTK caches size requests, so a new limit needs a new request.
  gtk_widget_queue_resize(entry);
}

} // namespace ui::gtk
