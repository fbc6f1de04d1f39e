#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

namespace ui::gtk {

// A label that draws only inside its room and its height, as a static control clips its text,
// with no window of its own to clip it: it never asks for more width than its room, and its
// drawing is clipped to the room's rectangle. color: a colour of its own (0xRRGGBB), drawn
// where it can be read on the window's background, else the theme's text colour. family: a
// font family of its own, or none.
GtkWidget* NewClippedLabel(const char* text, int room, int height,
                           std::optional<std::uint32_t> color, const char* family);

// Gives the label another room and height, as the window is laid out again.
void SetClippedLabelRoom(GtkWidget* label, int room, int height);

} // namespace ui::gtk
