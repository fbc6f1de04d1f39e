#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

namespace ui::win32 {

// Writes UTF-8 text to a handle as a user reads it: on a console as UTF-16 through
// WriteConsoleW, which shows every character as typed whatever the console's code page; to a
// file or a pipe the bytes as they are. Like WriteFile: false on failure with the system's
// error, and written set to the bytes of text that went out (on a console, whole characters
// only).
bool WriteText(HANDLE handle, std::string_view text, DWORD& written);

} // namespace ui::win32
