/*
 * Registers a run-time subclass of GtkLabel whose instances carry a room, a height and an optional
 * colour. The width request and the drawing read the first two, while StyleUpdated turns the
 * colour into a Pango foreground attribute after comparing it with the background found among the
 * parents. NewClippedLabel fills the fields after construction and then calls StyleUpdated itself;
 * later style changes reach it through the class.
 */
#include "platform/gtk/label_gtk.h"

#include "ui/contrast.h"

#include <algorithm>
#include <cmath>

namespace ui::gtk {

namespace {

// GtkLabel has to stay the first member, since Of casts the widget's pointer to this struct.
// GObject zeroes the fields, so colored is false until NewClippedLabel sets it.
struct ClippedLabel {
  GtkLabel label;
  int room;
  int height;
  bool colored;
  std::uint32_t color;
};

GtkWidgetClass* LabelClass() {
  return GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_LABEL));
}

ClippedLabel* Of(GtkWidget* widget) {
  return reinterpret_cast<ClippedLabel*>(widget);
}

// Multiplying by 257 spreads 8 bits over the full 16: 0xFF becomes 0xFFFF, 0x80 becomes 0x8080.
guint16 Pango(std::uint32_t color, int shift) {
  return static_cast<guint16>(((color >> shift) & 0xFF) * 257);
}

std::uint32_t Rgb(const GdkRGBA& color) {
  auto channel = [](double value) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
  };
  return channel(color.red) << 16 | channel(color.green) << 8 | channel(color.blue);
}

// What the label is drawn on: the background of the nearest widget around it that paints one.
std::optional<std::uint32_t> BackgroundOf(GtkWidget* widget) {
  for (GtkWidget* w = gtk_widget_get_parent(widget); w; w = gtk_widget_get_parent(w)) {
    GtkStyleContext* style = gtk_widget_get_style_context(w);
    GdkRGBA* background = nullptr;
    gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color",
                          &background, nullptr);
    std::optional<std::uint32_t> color;
    // A background at most half opaque counts as unpainted, and the search goes on outwards.
    if (background && background->alpha > 0.5)
      color = Rgb(*background);
    gdk_rgba_free(background);
    if (color)
      return color;
  }
  return std::nullopt;
}

void PreferredWidth(GtkWidget* widget, gint* minimum, gint* natural) {
  LabelClass()->get_preferred_width(widget, minimum, natural);
  *minimum = std::min(*minimum, Of(widget)->room);
  *natural = std::min(*natural, Of(widget)->room);
}

gboolean Draw(GtkWidget* widget, cairo_t* cr) {
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, Of(widget)->room, Of(widget)->height);
  // The clip must precede the parent's drawing, and the save and restore keep it from whatever is
  // drawn next with this context.
  cairo_clip(cr);
  gboolean done = LabelClass()->draw(widget, cr);
  cairo_restore(cr);
  return done;
}

// The theme, or the label's place in the window, changed: its colour is chosen again.
void StyleUpdated(GtkWidget* widget) {
  LabelClass()->style_updated(widget);
  const ClippedLabel* self = Of(widget);
  if (!self->colored)
    return;
  // Starts from the requested colour, not the one last shown, so a return to the old theme
  // restores it. With no background found it is used unchanged.
  std::uint32_t shown = self->color;
  if (std::optional<std::uint32_t> background = BackgroundOf(widget)) {
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    GdkRGBA text;
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &text);
    shown = ReadableTextColor(self->color, *background, Rgb(text));
  }
  PangoAttrList* old = gtk_label_get_attributes(GTK_LABEL(widget));
  // Works on a copy to keep other attributes, such as the font family; the change replaces the
  // previous foreground.
  PangoAttrList* attrs = old ? pango_attr_list_copy(old) : pango_attr_list_new();
  pango_attr_list_change(
      attrs, pango_attr_foreground_new(Pango(shown, 16), Pango(shown, 8), Pango(shown, 0)));
  gtk_label_set_attributes(GTK_LABEL(widget), attrs);
  pango_attr_list_unref(attrs);
}

void ClassInit(gpointer type, gpointer) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
  widget->get_preferred_width = PreferredWidth;
  widget->draw = Draw;
  widget->style_updated = StyleUpdated;
}

GType ClippedLabelType() {
  // Class and instance sizes must cover the parent's: the class adds nothing, the instance its
  // four fields.
  static GType type =
      g_type_register_static_simple(GTK_TYPE_LABEL, "MachparamClippedLabel", sizeof(GtkLabelClass),
                                    ClassInit, sizeof(ClippedLabel), nullptr, GTypeFlags(0));
  return type;
}

} // namespace

void SetClippedLabelRoom(GtkWidget* label, int room, int height) {
  // A negative room or height becomes 0, which clips everything away.
  Of(label)->room = std::max(room, 0);
  Of(label)->height = std::max(height, 0);
  gtk_widget_queue_resize(label);
}

GtkWidget* NewClippedLabel(const char* text, int room, int height,
                           std::optional<std::uint32_t> color, const char* family) {
  auto* widget = GTK_WIDGET(g_object_new(ClippedLabelType(), "label", text, nullptr));
  if (family) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_family_new(family));
    gtk_label_set_attributes(GTK_LABEL(widget), attrs);
    pango_attr_list_unref(attrs);
  }
  ClippedLabel* self = Of(widget);
  self->room = std::max(room, 0);
  self->height = std::max(height, 0);
  self->colored = color.has_value();
  self->color = color.value_or(0);
  // Comes after the family, whose new attribute list would otherwise drop the foreground. The
  // label has no parent yet, so its colour is taken as given for now.
  StyleUpdated(widget);
  return widget;
}

} // namespace ui::gtk
