#pragma once

#include "ui/widgetset.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::win32 {

// "\n" breaks lines in our texts; Win32 controls want "\r\n".
std::wstring DialogText(std::string_view text);

// Runs a modal dialog owned by owner, with the application's windows disabled while it is
// open; returns the index of the button chosen, nothing when the dialog was dismissed.
std::optional<std::size_t> RunDialog(HWND owner, const std::vector<HWND>& windows, HFONT font,
                                     int ppi, const DialogSpec& spec);

// Before a message from the queue is handled, in the dialog's loop (dialog) or the program's
// (nullptr): a key goes to the window that has the focus now, inside the open dialog; a mouse
// button's press for a disabled window is dropped (false).
bool RouteInput(MSG& message, HWND dialog);

} // namespace ui::win32
