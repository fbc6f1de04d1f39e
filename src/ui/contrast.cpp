/*
 * Decides whether a caption keeps its own colour by comparing the luminance of text and
 * background, each weighted from linear red, green and blue.
 */
#include "ui/contrast.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kMinimumContrast = 4.5;

double Linear(std::uint32_t channel) {
  // The mask drops the higher channels a shift leaves behind: 0x123456 >> 8 is 0x1234, of which
  // 0x34 counts.
  double c = static_cast<double>(channel & 0xFF) / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(std::uint32_t color) {
  return 0.2126 * Linear(color >> 16) + 0.7152 * Linear(color >> 8) + 0.0722 * Linear(color);
}

} // namespace

double ContrastRatio(std::uint32_t a, std::uint32_t b) {
  double la = Luminance(a);
  double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::uint32_t ReadableTextColor(std::uint32_t own, std::uint32_t background,
                                std::uint32_t themeText) {
  return ContrastRatio(own, background) >= kMinimumContrast ? own : themeText;
}

} // namespace ui
