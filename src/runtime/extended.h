#pragma once

#include <cstdint>

namespace rt {

// Speed / 60 * pole pairs, formed in 80-bit extended precision (speed * (1/60) first,
// poles * 0.5 second, then their product), rounded to the nearest integer with halves
// to even. Computed in integers so every platform gives the x87 result. The integer is exact
// in the double unless |speed * poleCount| exceeds about 1.08e18 (2^53 * 120); beyond that it
// is rounded to the nearest double, halves to even.
double RoundedFrequency(std::int32_t speed, std::int32_t poleCount);

} // namespace rt
