#pragma once

#include <optional>
#include <string_view>

namespace ui {

// A resource stored with the executable, found by name without regard to case.
std::optional<std::string_view> FindResource(std::string_view name);

} // namespace ui
