#include "ui/scaling.h"

#include <cstdint>

namespace ui {

int ScaleToPPI(int value, int toPPI, int fromPPI) {
  std::int64_t num = std::int64_t{value} * toPPI;
  std::int64_t den = fromPPI;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  std::int64_t quot = num / den;
  std::int64_t rem = num % den;
  if (rem < 0) { // floor division, so the remainder below is in [0, den)
    quot -= 1;
    rem += den;
  }
  if (2 * rem > den || (2 * rem == den && quot % 2 != 0))
    quot += 1;
  return static_cast<int>(quot);
}

} // namespace ui
