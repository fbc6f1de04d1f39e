#pragma once

#include <optional>
#include <string_view>

namespace ui {

// What a resource holds: data the component layer reads itself (a form description), or the
// application icon, which the widget set makes its native icon from.
enum class ResourceKind { Data, Icon };

// A resource stored with the executable, found by name without regard to case. The Linux
// build's table holds every kind under its name (the icon as its pixels); the Windows build
// keeps data as RCDATA and the icon as an icon group, whose directory is what is found.
std::optional<std::string_view> FindResource(std::string_view name,
                                             ResourceKind kind = ResourceKind::Data);

} // namespace ui
