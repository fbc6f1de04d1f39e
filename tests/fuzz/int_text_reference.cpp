#include "int_text_reference.h"

#include <vector>

namespace fuzz {

namespace {

// A natural number as little-endian base-65536 limbs without high zero limbs; the empty
// vector is zero. Every step fits in 32 bits, whatever the number of digits.
using Natural = std::vector<std::uint32_t>;

void MultiplyAdd(Natural& n, std::uint32_t base, std::uint32_t digit) {
  std::uint32_t carry = digit;
  for (std::uint32_t& limb : n) {
    const std::uint32_t t = limb * base + carry;
    limb = t & 0xFFFFu;
    carry = t >> 16;
  }
  for (; carry != 0; carry >>= 16) {
    n.push_back(carry & 0xFFFFu);
  }
}

// The value of c as a digit of any base up to 16, or 99 for anything else.
std::uint32_t DigitValue(char c) {
  const std::string_view lower = "0123456789abcdef";
  const std::string_view upper = "0123456789ABCDEF";
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (c == lower[i] || c == upper[i]) {
      return static_cast<std::uint32_t>(i);
    }
  }
  return 99;
}

} // namespace

Conversion ReferenceStrToInt(std::string_view text) {
  const Conversion rejected{false, 0, "\"" + std::string(text) + "\" is an invalid integer"};
  if (text.size() > 255) {
    return rejected;
  }
  std::string_view rest = text;

  // 1. Blanks and tabs.
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
    rest.remove_prefix(1);
  }

  // 2. At most one sign.
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }

  // 3. At most one base prefix.
  std::uint32_t base = 10;
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    base = 16;
    rest.remove_prefix(2);
  } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
    base = 16;
    rest.remove_prefix(1);
  } else if (rest.starts_with("%")) {
    base = 2;
    rest.remove_prefix(1);
  } else if (rest.starts_with("&")) {
    base = 8;
    rest.remove_prefix(1);
  }

  // 4. One or more digits of the base and nothing after them.
  if (rest.empty()) {
    return rejected;
  }
  Natural magnitude;
  for (char c : rest) {
    const std::uint32_t digit = DigitValue(c);
    if (digit >= base) {
      return rejected;
    }
    MultiplyAdd(magnitude, base, digit);
  }

  if (magnitude.size() > 2) {
    return rejected;
  }
  std::int64_t value = 0;
  for (std::size_t i = magnitude.size(); i-- > 0;) {
    value = value * 65536 + magnitude[i];
  }
  if (base == 10) {
    if (value > (negative ? 2147483648LL : 2147483647LL)) {
      return rejected;
    }
    return {true, static_cast<std::int32_t>(negative ? -value : value), {}};
  }
  // Any 32-bit pattern, read as two's complement, then negated; both steps wrap.
  const auto bits = static_cast<std::uint32_t>(value);
  std::int64_t number = static_cast<std::int32_t>(bits);
  if (negative) {
    number = -number;
  }
  return {true, static_cast<std::int32_t>(static_cast<std::uint32_t>(number)), {}};
}

} // namespace fuzz
