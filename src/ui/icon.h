#pragma once

#include "ui/widgetset.h"

#include <string_view>

namespace ui {

// Parses the text icon format of our resources:
//   size <width> <height>
//   color <symbol> <RRGGBB | none>     (one line per symbol)
//   pixels
//   <height rows of width symbols>
// Throws std::runtime_error naming the line on malformed input.
Icon ParseIcon(std::string_view text);

} // namespace ui
