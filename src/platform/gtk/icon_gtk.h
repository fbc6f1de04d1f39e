#pragma once

#include <string_view>
#include <vector>

namespace ui::gtk {

// The application icon as the build stores it (cmake/icon_pixels.cpp: width, height, then the
// ARGB pixels, 32-bit little-endian numbers) as the data of the _NET_WM_ICON property, whose
// 32-bit items Xlib takes as longs. Empty when the stored icon is not such an image.
std::vector<unsigned long> IconProperty(std::string_view stored);

} // namespace ui::gtk
