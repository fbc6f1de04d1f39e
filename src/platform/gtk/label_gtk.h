#pragma once

#include <gtk/gtk.h>

namespace ui::gtk {

// A label that draws only inside its room and its height, as a static control clips its text,
// with no window of its own to clip it: it never asks for more width than its room, and its
// drawing is clipped to the room's rectangle.
GtkWidget* NewClippedLabel(const char* text, int room, int height);

} // namespace ui::gtk
