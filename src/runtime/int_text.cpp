#include "runtime/int_text.h"

#include <array>
#include <charconv>

namespace rt {

namespace {

// Longer texts are refused outright, whatever they contain.
constexpr std::size_t kMaxTextLength = 255;

// Digit value of every byte; kNotADigit is at least as large as any base, so a single
// comparison with the base rejects both foreign bytes and digits too large for the base.
constexpr unsigned kNotADigit = 36;

constexpr std::array<unsigned char, 256> MakeDigitTable() {
  std::array<unsigned char, 256> table{};
  table.fill(kNotADigit);
  for (unsigned char d = 0; d < 10; ++d) {
    table['0' + d] = d;
  }
  for (unsigned char d = 0; d < 6; ++d) {
    table['A' + d] = static_cast<unsigned char>(10 + d);
    table['a' + d] = static_cast<unsigned char>(10 + d);
  }
  return table;
}

constexpr std::array<unsigned char, 256> kDigitValue = MakeDigitTable();

// Built by concatenation: the text is arbitrary bytes and must never act as a format.
[[noreturn]] void RejectText(std::string_view text) {
  std::string message;
  message.reserve(text.size() + 24);
  message += '"';
  message += text;
  message += "\" is an invalid integer";
  throw EConvertError(message);
}

} // namespace

std::int32_t StrToInt(std::string_view text) {
  if (text.size() > kMaxTextLength) {
    RejectText(text);
  }
  const char* p = text.data();
  const char* const end = p + text.size();

  while (p != end && (*p == ' ' || *p == '\t')) {
    ++p;
  }

  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }

  unsigned base = 10;
  if (p != end) {
    switch (*p) {
    case '$':
    case 'x':
    case 'X':
      base = 16;
      ++p;
      break;
    case '%':
      base = 2;
      ++p;
      break;
    case '&':
      base = 8;
      ++p;
      break;
    case '0':
      if (end - p >= 2 && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
      }
      break;
    default:
      break;
    }
  }
  if (p == end) {
    RejectText(text);
  }

  // Decimal must fit int32 (one more on the negative side); other bases may use all 32 bits
  // and are reinterpreted as two's complement. Checking after every digit keeps the 64-bit
  // accumulator far from overflow however many digits follow.
  const std::uint64_t limit = base == 10 ? (negative ? 0x80000000u : 0x7FFFFFFFu) : 0xFFFFFFFFu;
  std::uint64_t value = 0;
  for (; p != end; ++p) {
    const unsigned digit = kDigitValue[static_cast<unsigned char>(*p)];
    if (digit >= base) {
      RejectText(text);
    }
    value = value * base + digit;
    if (value > limit) {
      RejectText(text);
    }
  }

  // Negating in unsigned arithmetic wraps instead of overflowing ("-$80000000", "-2147483648").
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  if (negative) {
    bits = 0u - bits;
  }
  return static_cast<std::int32_t>(bits);
}

std::string IntToStr(std::int32_t value) {
  std::array<char, 12> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

} // namespace rt
