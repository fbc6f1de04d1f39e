#pragma once

// Which displays a start tried, so that a start without one names those and no others.

#include <string>
#include <string_view>
#include <vector>

namespace ui::gtk {

// The backends the program allows GDK, in the order it prefers them.
inline constexpr const char* AllowedBackends = "x11,wayland";

// The backends GDK tries, in its order ("x11", "wayland"), for GDK_BACKEND's value (null when
// it is not set): each it names that the allowed list holds, "*" for all of them in GDK's own
// order; the allowed list when it is not set.
std::vector<std::string> TriedBackends(const char* gdkBackend);

// Whether something takes connections at the X display's socket (DISPLAY's value): then a
// display that could not be opened was refused by its server.
bool XServerListens(std::string_view display);

} // namespace ui::gtk
