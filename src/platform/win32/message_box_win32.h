#pragma once

#include <windows.h>

#include <string>

namespace ui::win32 {

// MessageBoxW, as wide as its title needs: the system sizes a message box to its text alone,
// and a short text ("machparam 1.3.0") leaves a window manager's caption bar, with its buttons,
// too little room for the title.
int MessageBoxFittingTitle(const std::wstring& text, const std::wstring& title, UINT flags);

} // namespace ui::win32
