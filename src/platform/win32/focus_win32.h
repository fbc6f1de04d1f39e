#pragma once

#include <windows.h>

namespace ui::win32 {

// Posted to a form or dialog as it is activated; handled by HandKeyboardTo.
constexpr UINT kTakeKeyboard = WM_APP + 2;

// After an activation, once the queue reaches it: the window takes the keyboard again with its
// focus where it is. Wine hands the X input focus to a window only as the Win32 focus moves to
// it, only to a window with an X window of its own (a control has none) and only with the time
// of the message the thread is handling, which is stale when the activation comes from another
// program (its window closing, the task bar, Alt+Tab); the X server then refuses it and keys
// go to whichever X window had them, the desktop's or one that has gone. So the focus moves
// through the window and back to its control while a message posted at the activation is
// handled. A focus that comes back to the control it left is no move for the component layer.
void HandKeyboardTo(HWND window);

} // namespace ui::win32
