#pragma once

// The program's name as it speaks: the first word of every line it says, the title of its
// boxes until the application object has its own.

#include <string_view>

inline constexpr std::string_view ProgramTitle = "machparam";
