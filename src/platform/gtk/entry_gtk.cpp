#include "platform/gtk/entry_gtk.h"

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
  if (event)
    gdk_event_free(event);
  return losing;
}

void SetSelectionBounds(GtkEditable* editable, gint start, gint end) {
  if (start == end && LosingPrimary())
    return;
  entryEditable->set_selection_bounds(editable, start, end);
}

void InitEditable(gpointer iface, gpointer) {
  auto* editable = static_cast<GtkEditableInterface*>(iface);
  entryEditable = static_cast<GtkEditableInterface*>(g_type_interface_peek_parent(editable));
  editable->set_selection_bounds = SetSelectionBounds;
}

GType EntryType() {
  static const GType type = [] {
    GTypeQuery entry;
    g_type_query(GTK_TYPE_ENTRY, &entry);
    GType own = g_type_register_static_simple(GTK_TYPE_ENTRY, "MachparamEntry", entry.class_size,
                                              nullptr, entry.instance_size, nullptr, GTypeFlags(0));
    const GInterfaceInfo editable{InitEditable, nullptr, nullptr};
    g_type_add_interface_static(own, GTK_TYPE_EDITABLE, &editable);
    return own;
  }();
  return type;
}

} // namespace

GtkWidget* NewEntry() {
  return GTK_WIDGET(g_object_new(EntryType(), nullptr));
}

} // namespace ui::gtk
