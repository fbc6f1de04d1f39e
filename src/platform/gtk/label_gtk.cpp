/*
 * Registers a GtkLabel subclass that overrides how a label reports its preferred width and how it
 * draws, both limited by the room and height NewClippedLabel stores in each instance.
 */
#include "platform/gtk/label_gtk.h"

#include <algorithm>

namespace ui::gtk {

namespace {

struct ClippedLabel {
  // Must stay first: GObject and the cast in Of rely on the instance starting with its parent's
  // struct.
  GtkLabel label;
  int room;
  int height;
};

GtkWidgetClass* LabelClass() {
  return GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_LABEL));
}

ClippedLabel* Of(GtkWidget* widget) {
  return reinterpret_cast<ClippedLabel*>(widget);
}

void PreferredWidth(GtkWidget* widget, gint* minimum, gint* natural) {
  // The label's own widths are only ever lowered: with a room of 100, a natural width of 140
  // becomes 100 and 60 stays 60.
  LabelClass()->get_preferred_width(widget, minimum, natural);
  *minimum = std::min(*minimum, Of(widget)->room);
  *natural = std::min(*natural, Of(widget)->room);
}

gboolean Draw(GtkWidget* widget, cairo_t* cr) {
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, Of(widget)->room, Of(widget)->height);
  cairo_clip(cr);
  gboolean done = LabelClass()->draw(widget, cr);
  cairo_restore(cr);
  return done;
}

void ClassInit(gpointer type, gpointer) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
  widget->get_preferred_width = PreferredWidth;
  widget->draw = Draw;
}

GType ClippedLabelType() {
  // Static, because GObject refuses to register the same type name twice.
  static GType type =
      g_type_register_static_simple(GTK_TYPE_LABEL, "MachparamClippedLabel", sizeof(GtkLabelClass),
                                    ClassInit, sizeof(ClippedLabel), nullptr, GTypeFlags(0));
  return type;
}

} // namespace

GtkWidget* NewClippedLabel(const char* text, int room, int height) {
  auto* widget = GTK_WIDGET(g_object_new(ClippedLabelType(), "label", text, nullptr));
  Of(widget)->room = std::max(room, 0);
  Of(widget)->height = std::max(height, 0);
  return widget;
}

} // namespace ui::gtk
