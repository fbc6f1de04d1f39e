#pragma once

// Failures of Win32 calls, named with the system's own error.

#include <windows.h>

#include <string>
#include <string_view>

namespace ui::win32 {

// "code N: the system's text for it".
std::string SystemError(DWORD code);

// Throws a std::runtime_error naming what failed and the thread's last system error.
[[noreturn]] void ThrowLastError(std::string_view what);

} // namespace ui::win32
