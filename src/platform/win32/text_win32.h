#pragma once

// The component layer speaks UTF-8; Win32's wide functions speak UTF-16.

#include <string>
#include <string_view>

namespace ui::win32 {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

} // namespace ui::win32
