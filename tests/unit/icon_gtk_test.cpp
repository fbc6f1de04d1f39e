// The GTK widget set's reading of the stored icon pixels, which needs no display.

#include "platform/gtk/icon_gtk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using ui::gtk::IconProperty;

std::string Stored(std::vector<std::uint32_t> numbers) {
  std::string out;
  for (std::uint32_t n : numbers)
    for (int shift = 0; shift < 32; shift += 8)
      out += static_cast<char>((n >> shift) & 0xFF);
  return out;
}

TEST(GtkIconProperty, TheStoredNumbersBecomeThePropertysItems) {
  EXPECT_EQ(IconProperty(Stored({2, 1, 0xFF1F4E79, 0x00FFFFFF})),
            (std::vector<unsigned long>{2, 1, 0xFF1F4E79, 0x00FFFFFF}));
}

TEST(GtkIconProperty, WhatIsNoSuchImageGivesNoIcon) {
  struct Case {
    const char* what;
    std::string stored;
  };
  const Case cases[] = {
      {"empty", ""},
      {"a PNG image", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"not a whole number", Stored({1, 1, 7}) + "x"},
      {"a pixel short", Stored({2, 2, 1, 2, 3})},
      {"a pixel over", Stored({1, 1, 1, 2})},
      {"no width", Stored({0, 1})},
      {"no height", Stored({1, 0})},
      // Sizes whose product wraps round in 32 bits would otherwise match a short image.
      {"huge", Stored({0x10000, 0x10000, 1})},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(IconProperty(c.stored).empty()) << c.what;
}

} // namespace
