#include "runtime/extended.h"

#include <bit>
#include <cstdlib>

namespace rt {

namespace {

// Unsigned 128-bit value as two halves; written out so the code does not depend on a
// compiler's __int128 extension.
struct Wide {
  std::uint64_t hi;
  std::uint64_t lo;
};

Wide Multiply(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLow32 = 0xFFFFFFFFu;
  const std::uint64_t aLo = a & kLow32;
  const std::uint64_t aHi = a >> 32;
  const std::uint64_t bLo = b & kLow32;
  const std::uint64_t bHi = b >> 32;

  const std::uint64_t ll = aLo * bLo;
  const std::uint64_t lh = aLo * bHi;
  const std::uint64_t hl = aHi * bLo;
  const std::uint64_t hh = aHi * bHi;

  // Each partial sum stays below 2^64: (2^32-1) + 2 * (2^32-1) < 2^34.
  const std::uint64_t middle = (ll >> 32) + (lh & kLow32) + (hl & kLow32);
  return Wide{hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & kLow32)};
}

int BitWidth(Wide x) {
  return static_cast<int>(x.hi != 0 ? 64 + std::bit_width(x.hi) : std::bit_width(x.lo));
}

bool BitAt(Wide x, int index) {
  return index < 64 ? ((x.lo >> index) & 1u) != 0 : ((x.hi >> (index - 64)) & 1u) != 0;
}

bool AnyBitBelow(Wide x, int index) {
  if (index <= 0) {
    return false;
  }
  if (index < 64) {
    return (x.lo & ((std::uint64_t{1} << index) - 1)) != 0;
  }
  if (index == 64) {
    return x.lo != 0;
  }
  return x.lo != 0 || (x.hi & ((std::uint64_t{1} << (index - 64)) - 1)) != 0;
}

// x >> shift truncated to 64 bits, for shift in 1..127.
std::uint64_t ShiftRight(Wide x, int shift) {
  return shift >= 64 ? x.hi >> (shift - 64) : (x.lo >> shift) | (x.hi << (64 - shift));
}

// A non-negative binary floating-point value: significand * 2^exponent.
struct Scaled {
  std::uint64_t significand;
  int exponent;
};

// Rounds x to at most `bits` significant bits (1..64), halves to even, as the FPU does
// after each operation in round-to-nearest mode.
Scaled RoundToBits(Wide x, int bits) {
  const int width = BitWidth(x);
  if (width <= bits) {
    return Scaled{x.lo, 0};
  }
  const int shift = width - bits;
  std::uint64_t kept = ShiftRight(x, shift);
  const bool half = BitAt(x, shift - 1);
  const bool aboveHalf = AnyBitBelow(x, shift - 1);
  if (half && (aboveHalf || (kept & 1u) != 0)) {
    const std::uint64_t allOnes = ~std::uint64_t{0} >> (64 - bits);
    if (kept == allOnes) {
      // Carry out of the top bit: the significand becomes 2^bits, renormalised.
      return Scaled{std::uint64_t{1} << (bits - 1), shift + 1};
    }
    ++kept;
  }
  return Scaled{kept, shift};
}

// Rounds x / 2^shift to the nearest integer, halves to even; shift in 1..127.
std::uint64_t RoundToInteger(Wide x, int shift) {
  const std::uint64_t whole = ShiftRight(x, shift);
  const bool half = BitAt(x, shift - 1);
  const bool aboveHalf = AnyBitBelow(x, shift - 1);
  return half && (aboveHalf || (whole & 1u) != 0) ? whole + 1 : whole;
}

// Significand of the extended value nearest to 1/60: 1/60 = 0x8888888888888888.88...p-69,
// so it is rounded up, and the stored constant is slightly above the true value.
constexpr std::uint64_t kSixtiethSignificand = 0x8888888888888889u;
constexpr int kSixtiethExponent = -69;

constexpr int kExtendedBits = 64;
constexpr int kDoubleBits = 53;

std::uint64_t Magnitude(std::int32_t value) {
  return static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(value)));
}

} // namespace

double RoundedFrequency(std::int32_t speed, std::int32_t poleCount) {
  const std::uint64_t speedMagnitude = Magnitude(speed);
  const std::uint64_t poleMagnitude = Magnitude(poleCount);
  if (speedMagnitude == 0 || poleMagnitude == 0) {
    return 0.0;
  }
  const bool negative = (speed < 0) != (poleCount < 0);

  // t1 = speed * (1/60), rounded to extended.
  const Scaled t1 = RoundToBits(Multiply(speedMagnitude, kSixtiethSignificand), kExtendedBits);
  // t2 = poleCount * 0.5 is exact: significand poleMagnitude, exponent -1.
  // p = t1 * t2, rounded to extended.
  const Scaled p = RoundToBits(Multiply(t1.significand, poleMagnitude), kExtendedBits);
  const int exponent = kSixtiethExponent + t1.exponent - 1 + p.exponent;

  // Both products have at most 95 and 96 bits, so the exponents added by rounding are at most
  // 32 and 33, and the exponent of p lies in -70..-5: the shift below is always in range.
  const std::uint64_t whole = RoundToInteger(Wide{0, p.significand}, -exponent);

  // |whole| can reach 2^55 (speed and pole count both near 2^31), beyond a double's 53 bits;
  // round it here, halves to even, so the conversion below is exact on every platform.
  const Scaled rounded = RoundToBits(Wide{0, whole}, kDoubleBits);
  const auto value = static_cast<std::int64_t>(rounded.significand << rounded.exponent);
  return static_cast<double>(negative ? -value : value);
}

} // namespace rt
