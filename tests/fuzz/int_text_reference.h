#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// What converting one text gives: a value, or a refusal with its message.
struct Conversion {
  bool accepted = false;
  std::int32_t value = 0;
  std::string message;
  bool operator==(const Conversion&) const = default;
};

// A second, deliberately plain reading of the text-to-integer grammar: a scan of character
// classes in the order the grammar lists them, and the value in arbitrary width, so that it
// shares no shortcut with the production conversion.
Conversion ReferenceStrToInt(std::string_view text);

} // namespace fuzz
