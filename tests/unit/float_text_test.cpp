#include "runtime/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using rt::ShortestText;

std::string ToChars(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Every value of the sample written as std::to_chars writes it; the first few that differ are
// named by their bits.
void ExpectAsToChars(const std::vector<double>& values) {
  int wrong = 0;
  for (double v : values) {
    const std::string want = ToChars(v);
    const std::string got = ShortestText(v);
    if (got != want && ++wrong <= 10)
      ADD_FAILURE() << std::hexfloat << v << ": " << got << " instead of " << want;
  }
  EXPECT_EQ(wrong, 0);
}

// The texts themselves, for the notations and their borders.
struct Case {
  double value;
  const char* text;
};

class ShortestTextCases : public testing::TestWithParam<Case> {};

TEST_P(ShortestTextCases, Text) {
  EXPECT_EQ(ShortestText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Notations, ShortestTextCases,
    testing::Values(Case{0.0, "0"}, Case{-0.0, "-0"}, Case{100.0, "100"}, Case{-3.0, "-3"},
                    Case{25.0, "25"}, Case{0.1, "0.1"}, Case{1.5e-4, "0.00015"},
                    Case{1e-4, "1e-04"}, Case{1.5e-7, "1.5e-07"}, Case{1e15, "1e+15"},
                    Case{123456789.0, "123456789"}, Case{4.35e15, "4.35e+15"},
                    // Fixed, with the exact integer where the shortest digits end early.
                    Case{123456789012345680.0, "123456789012345680"},
                    Case{9223372036854775808.0, "9223372036854775808"},
                    Case{12345678901234567890.0, "12345678901234567168"}, Case{1e22, "1e+22"},
                    Case{5e-324, "5e-324"}, Case{1.7976931348623157e308, "1.7976931348623157e+308"},
                    Case{std::numeric_limits<double>::infinity(), "inf"},
                    Case{-std::numeric_limits<double>::infinity(), "-inf"},
                    Case{std::numeric_limits<double>::quiet_NaN(), "nan"},
                    Case{-std::numeric_limits<double>::quiet_NaN(), "-nan"}));

// Whole numbers: every frequency the window derives is one, up to 2^31 / 60 * 6 in magnitude,
// and the integers beyond, where the shortest digits stop before the units.
TEST(ShortestText, WholeNumbersAsToChars) {
  std::vector<double> values;
  for (int i = -100000; i <= 100000; ++i)
    values.push_back(i);
  std::mt19937_64 random(31);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t n = random() >> (random() % 64);
    values.push_back(static_cast<double>(n));
    values.push_back(-static_cast<double>(n));
  }
  double power = 1;
  for (int i = 0; i <= 308; ++i, power *= 10) {
    values.push_back(power);
    values.push_back(std::nextafter(power, 0.0));
    values.push_back(std::nextafter(power, HUGE_VAL));
  }
  ExpectAsToChars(values);
}

// Powers of two (where the gap below is half the gap above), their neighbours, the subnormals'
// and the normals' ends, and negative powers of ten.
TEST(ShortestText, BordersAsToChars) {
  std::vector<double> values;
  for (int e = -1074; e <= 1023; ++e) {
    const double p = std::ldexp(1.0, e);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), -p});
  }
  double power = 1;
  for (int i = 0; i <= 323; ++i, power /= 10)
    values.push_back(power);
  values.push_back(std::numeric_limits<double>::denorm_min());
  values.push_back(std::numeric_limits<double>::min());
  values.push_back(std::numeric_limits<double>::max());
  ExpectAsToChars(values);
}

// The sample in shards that CTest runs side by side (it takes half a minute under the
// sanitizers in one): the same values, every eighth in each.
constexpr int kShards = 8;

class RandomBitPatterns : public testing::TestWithParam<int> {};

TEST_P(RandomBitPatterns, AsToChars) {
  std::mt19937_64 random(448);
  std::vector<double> values;
  for (int i = 0; i < 500000; ++i) {
    const auto value = std::bit_cast<double>(random());
    if (i % kShards == GetParam())
      values.push_back(value);
  }
  // Short decimals, whose digits end well before the seventeenth.
  for (int i = 0; i < 100000; ++i) {
    const auto digits = static_cast<double>(random() % 100000);
    const int power = static_cast<int>(random() % 40) - 20;
    if (i % kShards == GetParam())
      values.push_back(digits * std::pow(10.0, power));
  }
  ExpectAsToChars(values);
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomBitPatterns, testing::Range(0, kShards));

} // namespace
