#include "ui/contrast.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ContrastRatioTest, MatchesWcagFigures) {
  struct Case {
    std::uint32_t a, b;
    double ratio;
  };
  // The extremes, a grey at the threshold, and the dark theme's window that hid the label.
  const Case cases[] = {{0x000000, 0xFFFFFF, 21.0},  {0xFFFFFF, 0x000000, 21.0},
                        {0x777777, 0xFFFFFF, 4.48},  {0x767676, 0xFFFFFF, 4.54},
                        {0x000000, 0x353535, 1.71},  {0x000000, 0xF6F5F4, 19.29},
                        {0x123456, 0x123456, 1.0},   {0xFF0000, 0x000000, 5.25},
                        {0x00FF00, 0x000000, 15.30}, {0x0000FF, 0x000000, 2.44}};
  for (const Case& c : cases)
    EXPECT_NEAR(ui::ContrastRatio(c.a, c.b), c.ratio, 0.01) << std::hex << c.a << " on " << c.b;
}

TEST(ReadableTextColorTest, KeepsItsOwnColourOnlyWhereItCanBeRead) {
  struct Case {
    std::uint32_t own, background, theme, shown;
  };
  const Case cases[] = {
      {0x000000, 0xF6F5F4, 0x2E3436, 0x000000}, // light window: the form's black
      {0x000000, 0x353535, 0xEEEEEC, 0xEEEEEC}, // a dark theme: its text colour
      {0x000000, 0x000000, 0xFFFFFF, 0xFFFFFF}, // high contrast, inverse
      {0x000000, 0x767676, 0xFFFFFF, 0x000000}, // 4.62:1, above the minimum
      {0x000000, 0x747474, 0xFFFFFF, 0xFFFFFF}, // 4.49:1, just below
      {0xFF0000, 0x000000, 0xFFFFFF, 0xFF0000}, // not black alone: red on black reads
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui::ReadableTextColor(c.own, c.background, c.theme), c.shown)
        << std::hex << c.own << " on " << c.background;
}

} // namespace
