#include "runtime/int_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

namespace {

using rt::EConvertError;
using rt::IntToStr;
using rt::StrToInt;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Accepted {
  std::string text;
  std::int32_t value;
};

void PrintTo(const Accepted& a, std::ostream* out) {
  *out << testing::PrintToString(a.text);
}

class StrToIntAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(StrToIntAccepts, Value) {
  EXPECT_EQ(StrToInt(GetParam().text), GetParam().value) << "text: [" << GetParam().text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntAccepts,
    testing::Values(
        // Decimal, signs, leading zeros and the int32 limits.
        Accepted{"0", 0}, Accepted{"7", 7}, Accepted{"007", 7}, Accepted{"-0", 0},
        Accepted{"+0", 0}, Accepted{"+42", 42}, Accepted{"-42", -42}, Accepted{"2147483647", kMax},
        Accepted{"-2147483648", kMin}, Accepted{"000000000000000002147483647", kMax},
        // Leading blanks and tabs in any mix.
        Accepted{" 5", 5}, Accepted{"\t5", 5}, Accepted{" \t \t-5", -5},
        // Hexadecimal through every prefix, digits in either case.
        Accepted{"$10", 16}, Accepted{"x10", 16}, Accepted{"X1f", 31}, Accepted{"0x10", 16},
        Accepted{"0X10", 16}, Accepted{"$aBcDeF", 0xABCDEF}, Accepted{"$0", 0}, Accepted{"0x0", 0},
        // Full 32-bit range of the other bases, read as two's complement.
        Accepted{"$7FFFFFFF", kMax}, Accepted{"$80000000", kMin}, Accepted{"$FFFFFFFF", -1},
        Accepted{"-$10", -16}, Accepted{"+$10", 16}, Accepted{"-0x10", -16}, Accepted{"-x10", -16},
        Accepted{"-$80000000", kMin}, Accepted{"-$FFFFFFFF", 1},
        Accepted{"$000000000000000000001", 1}, Accepted{"%101", 5},
        Accepted{"%11111111111111111111111111111111", -1}, Accepted{"-%1", -1}, Accepted{"&17", 15},
        Accepted{"&37777777777", -1}, Accepted{"&20000000000", kMin}, Accepted{" \t-&7", -7}));

class StrToIntRejects : public testing::TestWithParam<std::string> {};

TEST_P(StrToIntRejects, WithQuotedText) {
  const std::string& text = GetParam();
  try {
    const std::int32_t value = StrToInt(text);
    ADD_FAILURE() << "accepted [" << text << "] as " << value;
  } catch (const EConvertError& error) {
    EXPECT_EQ(std::string(error.what()), "\"" + text + "\" is an invalid integer");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntRejects,
    testing::Values(
        // Nothing to read.
        "", " ", "\t \t", "+", "-", "$", "x", "X", "0x", "0X", "%", "&", " -", "-$", "+0x",
        // Misplaced or repeated sign and prefix.
        "$-10", "$+10", "--1", "+-1", "- 1", "$$10", "0x$10", "$0x10", "x0x1", "00x10", "1-",
        // Trailing bytes, and white space other than blanks and tabs.
        "1 ", "1\t", "12a", "0x1g", "1.0", "1e3", "\n1", "\r1", "\v1", "\f1", "1\n",
        // Digits outside the base.
        "%2", "%102", "&8", "&19", "$G", "a", "FF", "0b101",
        // Just beyond the range of each base.
        "2147483648", "-2147483649", "4294967296", "99999999999999999999", "$100000000",
        "-$100000000", "$1000000000000000000000", "%100000000000000000000000000000000",
        "&40000000000",
        // Format directives must come back verbatim.
        "%s%n%d", "{}", "%%1"));

TEST(StrToInt, RejectsEmbeddedNulAndOtherBytes) {
  // Bytes are bytes: neither a NUL nor invalid UTF-8 may stop or confuse the scan.
  for (const std::string& text : {std::string("1\0", 2),
                                  std::string("\0"
                                              "1",
                                              2),
                                  std::string("1\0"
                                              "2",
                                              3),
                                  std::string("\xff"), std::string("1\xc3"),
                                  std::string("\xc3\xa9"
                                              "1")}) {
    EXPECT_THROW(StrToInt(text), EConvertError) << text.size() << " bytes";
  }
  try {
    StrToInt("7\xc3\x28");
    ADD_FAILURE() << "invalid UTF-8 accepted";
  } catch (const EConvertError& error) {
    EXPECT_EQ(std::string(error.what()), "\"7\xc3\x28\" is an invalid integer");
  }
}

TEST(StrToInt, ReadsOnlyTheViewedBytes) {
  // The bytes after the end of a view are not part of the text, even when they would make
  // "0" into a "0x" prefix.
  const std::string buffer = "0x10 7";
  const std::string_view view(buffer);
  EXPECT_EQ(StrToInt(view.substr(0, 1)), 0);
  EXPECT_EQ(StrToInt(view.substr(0, 3)), 1);
  EXPECT_EQ(StrToInt(view.substr(5, 1)), 7);
  try {
    StrToInt(view.substr(0, 2));
    ADD_FAILURE() << "\"0x\" accepted";
  } catch (const EConvertError& error) {
    EXPECT_EQ(std::string(error.what()), "\"0x\" is an invalid integer");
  }
}

TEST(StrToInt, AcceptsUpTo255BytesOnly) {
  const std::string longest = std::string(254, '0') + "9";
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_EQ(StrToInt(longest), 9);
  EXPECT_EQ(StrToInt(std::string(253, ' ') + "-1"), -1);
  EXPECT_EQ(StrToInt("$" + std::string(253, '0') + "F"), 15);

  // One byte more is refused even though the value is fine, and the message keeps it all.
  const std::string tooLong = "0" + longest;
  try {
    StrToInt(tooLong);
    ADD_FAILURE() << "256-byte text accepted";
  } catch (const EConvertError& error) {
    EXPECT_EQ(std::string(error.what()), "\"" + tooLong + "\" is an invalid integer");
  }
  EXPECT_THROW(StrToInt(std::string(300, '1')), EConvertError);
  EXPECT_THROW(StrToInt(std::string(255, ' ')), EConvertError);
}

TEST(StrToInt, LongDigitRunsOverflowIntoRejection) {
  // Enough digits to wrap any 64-bit accumulator several times over.
  EXPECT_THROW(StrToInt(std::string(255, '9')), EConvertError);
  EXPECT_THROW(StrToInt("$" + std::string(254, 'F')), EConvertError);
  EXPECT_THROW(StrToInt("%1" + std::string(253, '0')), EConvertError);
  // 2^64 + 1: a 64-bit accumulator without checks would wrap to 1.
  EXPECT_THROW(StrToInt("18446744073709551617"), EConvertError);
  EXPECT_THROW(StrToInt("$10000000000000001"), EConvertError);
}

TEST(IntToStr, Formats) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(7), "7");
  EXPECT_EQ(IntToStr(-7), "-7");
  EXPECT_EQ(IntToStr(100), "100");
  EXPECT_EQ(IntToStr(kMax), "2147483647");
  EXPECT_EQ(IntToStr(kMin), "-2147483648");
}

TEST(IntToStr, RoundTripsThroughStrToInt) {
  for (const std::int32_t value : {kMin, kMin + 1, -1000000, -1, 0, 1, 999999, kMax - 1, kMax}) {
    EXPECT_EQ(StrToInt(IntToStr(value)), value);
  }
}

} // namespace
