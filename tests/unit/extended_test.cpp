#include "runtime/extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace {

using rt::RoundedFrequency;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Figure {
  std::int32_t speed;
  std::int32_t poleCount;
  double frequency;
};

void PrintTo(const Figure& f, std::ostream* out) {
  *out << f.speed << " rpm, " << f.poleCount << " poles";
}

class RoundedFrequencyFigures : public testing::TestWithParam<Figure> {};

TEST_P(RoundedFrequencyFigures, Value) {
  const Figure& f = GetParam();
  EXPECT_EQ(RoundedFrequency(f.speed, f.poleCount), f.frequency)
      << "speed " << f.speed << ", pole count " << f.poleCount;
}

// The extended 1/60 is 0x8888888888888889p-69, a little above the true value. Speed * 1/60
// therefore comes out exact where the excess stays below half an ulp (speed 30, 60, 270, 540)
// and just above the true quotient otherwise (90, 150, 180, 300); that decides the halves.
INSTANTIATE_TEST_SUITE_P(
    HandChecked, RoundedFrequencyFigures,
    testing::Values(Figure{3000, 4, 100.0}, Figure{1500, 2, 25.0}, Figure{1500, 4, 50.0},
                    // Exact halves round to even.
                    Figure{30, 2, 0.0}, Figure{30, 6, 2.0}, Figure{30, 10, 2.0}, Figure{60, 1, 0.0},
                    Figure{270, 2, 4.0}, Figure{540, 1, 4.0},
                    // Halves pushed up by the excess of the constant.
                    Figure{150, 2, 3.0}, Figure{300, 1, 3.0}, Figure{90, 2, 2.0},
                    Figure{180, 1, 2.0},
                    // Signs: the magnitude is rounded, the sign follows.
                    Figure{-3000, 4, -100.0}, Figure{3000, -4, -100.0}, Figure{-3000, -4, 100.0},
                    Figure{-150, 2, -3.0}, Figure{-270, 2, -4.0}, Figure{-30, 2, 0.0},
                    // Zero inputs and values too small to reach one half.
                    Figure{0, 4, 0.0}, Figure{3000, 0, 0.0}, Figure{0, kMin, 0.0},
                    Figure{1, 1, 0.0}, Figure{59, 2, 1.0}, Figure{29, 2, 0.0},
                    // Both at -2^31: p = 0x8888888888888889p-8 is exact and rounds to the 56-bit
                    // integer 0x88888888888889, which a double holds only as 0x88888888888888.
                    Figure{kMin, kMin, 38430716820228232.0},
                    // Rounds to 2^54 - 1, which becomes 2^54 in a double.
                    Figure{1029158657, 2100480627, 18014398509481984.0},
                    Figure{kMin, 2, -35791394.0}, Figure{kMax, 2, 35791394.0}));

#if defined(__x86_64__) && LDBL_MANT_DIG == 64

// The same sequence of operations on the x87 unit; volatile keeps the compiler from folding
// the constant into a different evaluation.
double NativeFrequency(std::int32_t speed, std::int32_t poleCount) {
  volatile long double sixtieth = 1.0L / 60.0L;
  const long double t1 = static_cast<long double>(speed) * sixtieth;
  const long double t2 = static_cast<long double>(poleCount) * 0.5L;
  const long double p = t1 * t2;
  return static_cast<double>(std::nearbyint(p));
}

class AgainstX87 : public testing::Test {
protected:
  void SetUp() override {
    // The reference is only meaningful with full 64-bit precision control.
    volatile long double tiny = 0x1p-63L;
    ASSERT_NE(1.0L + tiny, 1.0L) << "x87 precision control is not 64-bit";
  }

  void Compare(const std::vector<std::int32_t>& speeds,
               const std::vector<std::int32_t>& poleCounts) {
    for (const std::int32_t speed : speeds) {
      for (const std::int32_t poleCount : poleCounts) {
        Compare(speed, poleCount);
        if (mismatches_ >= kReportLimit) {
          return;
        }
      }
    }
  }

  void Compare(std::int32_t speed, std::int32_t poleCount) {
    const double expected = NativeFrequency(speed, poleCount);
    const double actual = RoundedFrequency(speed, poleCount);
    if (actual != expected && ++mismatches_ <= kReportLimit) {
      ADD_FAILURE() << "speed " << speed << ", pole count " << poleCount << ": x87 gives "
                    << expected << ", RoundedFrequency gives " << actual;
    }
  }

  static constexpr int kReportLimit = 10;
  int mismatches_ = 0;
};

std::vector<std::int32_t> AllPoleCounts() {
  std::vector<std::int32_t> counts;
  for (std::int32_t p = 0; p <= 12; ++p) {
    counts.push_back(p);
  }
  for (const std::int32_t p : {-1, -2, -7, -12, 24, 100, 1000, 65535, kMax, kMin}) {
    counts.push_back(p);
  }
  return counts;
}

TEST_F(AgainstX87, SmallSpeeds) {
  std::vector<std::int32_t> speeds;
  for (std::int32_t s = -5000; s <= 5000; ++s) {
    speeds.push_back(s);
  }
  Compare(speeds, AllPoleCounts());
}

TEST_F(AgainstX87, MultiplesOf30And150AndNeighbours) {
  // Multiples of 30 put speed / 60 on or next to a half, where rounding is decided; the
  // multiples of 150 * 701 reach across nearly all of the int32 range.
  std::vector<std::int32_t> speeds;
  for (std::int32_t k = -20000; k <= 20000; ++k) {
    for (const std::int32_t delta : {-1, 0, 1}) {
      speeds.push_back(30 * k + delta);
      speeds.push_back(150 * 701 * k + delta);
    }
  }
  Compare(speeds, AllPoleCounts());
}

// The operands' bit widths decide every shift and rounding position: each pair of widths, at
// and beside the powers of two, of either sign.
TEST_F(AgainstX87, EveryPairOfWidths) {
  std::vector<std::int32_t> values;
  for (int k = 0; k < 31; ++k) {
    for (const std::int32_t delta : {-1, 0, 1}) {
      const std::int32_t v = (std::int32_t{1} << k) + delta;
      values.push_back(v);
      values.push_back(-v);
    }
  }
  values.push_back(kMax);
  values.push_back(kMin);
  Compare(values, values);
}

TEST_F(AgainstX87, SpreadAcrossInt32) {
  std::mt19937 generator(20240611u);
  std::uniform_int_distribution<std::int32_t> any(kMin, kMax);
  std::vector<std::int32_t> speeds = {kMin, kMin + 1, kMax - 1, kMax};
  for (int i = 0; i < 100000; ++i) {
    speeds.push_back(any(generator));
  }
  Compare(speeds, AllPoleCounts());

  // Both operands large, where the final integer exceeds 53 bits.
  for (int i = 0; i < 200000 && mismatches_ < kReportLimit; ++i) {
    Compare(any(generator), any(generator));
  }
}

#endif

} // namespace
