#pragma once

#include <string_view>
#include <vector>

namespace ui::gtk {

// The application icon as the build stores it (a PNG image) as the data of the _NET_WM_ICON
// property: the width, the height, then the rows of pixels, each an ARGB number with straight
// alpha, in the longs that Xlib takes for 32-bit items. Empty when the stored icon is not such
// an image.
std::vector<unsigned long> IconProperty(std::string_view png);

} // namespace ui::gtk
