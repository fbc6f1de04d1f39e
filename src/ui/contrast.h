#pragma once

#include <cstdint>

namespace ui {

// WCAG's contrast ratio of two sRGB colours (0xRRGGBB): from 1 (the same luminance) to 21
// (black on white).
double ContrastRatio(std::uint32_t a, std::uint32_t b);

// The colour a caption that asks for its own colour is drawn in on a background: its own where
// it keeps WCAG's minimum contrast of 4.5:1 with the background, else the theme's text colour,
// which the theme made to be read there (black asked for on a dark theme's window).
std::uint32_t ReadableTextColor(std::uint32_t own, std::uint32_t background,
                                std::uint32_t themeText);

} // namespace ui
