#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rt {

// Raised when a text is not an integer; the message quotes the text unchanged.
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Decimal with optional blanks/tabs, sign and base prefix ($, x, 0x hex; % binary; & octal).
// Throws EConvertError with "\"<text>\" is an invalid integer" on anything else.
std::int32_t StrToInt(std::string_view text);

// Plain decimal, "-" for negatives, no padding.
std::string IntToStr(std::int32_t value);

} // namespace rt
