#include "platform/gtk/icon_gtk.h"

#include <cstdint>

namespace ui::gtk {

namespace {

// Window managers scale icons down; no icon is bigger than the largest one a theme holds.
constexpr std::uint32_t kLargestSide = 1024;

std::uint32_t Number(std::string_view stored, std::size_t index) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value |= std::uint32_t{static_cast<unsigned char>(stored[index * 4 + i])} << (8 * i);
  return value;
}

} // namespace

std::vector<unsigned long> IconProperty(std::string_view stored) {
  if (stored.size() < 8 || stored.size() % 4 != 0)
    return {};
  std::uint32_t width = Number(stored, 0);
  std::uint32_t height = Number(stored, 1);
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide ||
      stored.size() / 4 - 2 != std::size_t{width} * height)
    return {};
  std::vector<unsigned long> property(stored.size() / 4);
  for (std::size_t i = 0; i < property.size(); ++i)
    property[i] = Number(stored, i);
  return property;
}

} // namespace ui::gtk
