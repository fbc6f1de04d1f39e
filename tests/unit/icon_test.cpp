/*
 * Checks that icon text becomes a size and a row-by-row list of ARGB pixels, and that faulty text
 * is refused with an exception naming the line.
 */
#include "ui/icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ui::ParseIcon;

// A # opens a comment on the first line, yet serves as a colour symbol and even begins a pixel
// row. Colours gain full alpha, none becomes 0, and the last row needs no newline.
TEST(ParseIcon, ReadsPaletteAndRows) {
  ui::Icon icon = ParseIcon("# comment\r\n"
                            "size 3 2\n"
                            "color . none\n"
                            "color # 1f4E79\n"
                            "pixels\n"
                            ".#.\n"
                            "##.");
  EXPECT_EQ(icon.width, 3);
  EXPECT_EQ(icon.height, 2);
  EXPECT_EQ(icon.pixels,
            (std::vector<std::uint32_t>{0, 0xFF1F4E79u, 0, 0xFF1F4E79u, 0xFF1F4E79u, 0}));
}

// The message is compared whole, line number included.
struct Refused {
  const char* text;
  const char* message;
};

class ParseIconRefuses : public testing::TestWithParam<Refused> {};

TEST_P(ParseIconRefuses, NamingTheLine) {
  try {
    ParseIcon(GetParam().text);
    FAIL() << "accepted: " << GetParam().text;
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

// "-12345" has the right length and would pass a number parser that accepts signs, so digits must
// be checked singly. Missing rows are reported at the last line read.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseIconRefuses,
    testing::Values(
        Refused{"size 0 2\n", "icon line 1: size expects two numbers from 1 to 256"},
        Refused{"size 2 257\n", "icon line 1: size expects two numbers from 1 to 256"},
        Refused{"size 2x 2\n", "icon line 1: size expects two numbers from 1 to 256"},
        Refused{"size 2\n", "icon line 1: size expects two numbers from 1 to 256"},
        Refused{"\ncolor ab 000000\n", "icon line 2: color expects a symbol and RRGGBB or none"},
        Refused{"color a 12345g\n", "icon line 1: colour \"12345g\" is not RRGGBB or none"},
        Refused{"color a -12345\n", "icon line 1: colour \"-12345\" is not RRGGBB or none"},
        Refused{"pixels\n", "icon line 1: pixels before size"},
        Refused{"sizes 1 1\n", "icon line 1: unknown keyword \"sizes\""},
        Refused{"size 2 1\ncolor a none\npixels\naaa\n", "icon line 4: row is not 2 symbols wide"},
        Refused{"size 1 1\npixels\nb\n", "icon line 3: symbol \"b\" has no color"},
        Refused{"size 1 2\ncolor a none\npixels\na\n", "icon line 4: expected 2 pixel rows"}));

} // namespace
