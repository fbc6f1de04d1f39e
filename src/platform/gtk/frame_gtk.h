#pragma once

#include <gtk/gtk.h>

#include <optional>

namespace ui::gtk {

// The frame the window manager draws around a window: left, top, right and bottom, in pixels.
struct Frame {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool operator==(const Frame&) const = default;
};

// The frame the window manager will give a realized window not yet shown, asked of it
// (_NET_REQUEST_FRAME_EXTENTS) and waited for a short while; nothing where the display is no
// X11 one, its window manager does not answer such requests, or the answer does not come.
std::optional<Frame> FrameToBe(GtkWidget* window);

// The frame the window manager says it drew around a mapped window (_NET_FRAME_EXTENTS).
// patient: one that has not said it yet, but says such things, is waited for as long as
// FrameToBe waits. Nothing where it does not say.
std::optional<Frame> FrameSaid(GtkWidget* window, bool patient);

} // namespace ui::gtk
