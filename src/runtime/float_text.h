#pragma once

// A double as the shortest decimal text that reads back to it: what std::to_chars(double)
// writes, without the formatting tables that come with it (about 170 KiB linked in).

#include <string>

namespace rt {

// Fixed ("100", "0.001") or scientific ("1e+22", "1.5e-07") notation, whichever is shorter,
// fixed when both are as long; fixed integers that need more digits than the shortest text has
// are written exactly ("9223372036854775808"). "inf", "-inf", "nan", "-nan", "-0".
std::string ShortestText(double value);

} // namespace rt
