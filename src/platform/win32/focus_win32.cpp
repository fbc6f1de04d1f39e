/*
 * Bounces the focus from a control to its active window and back.
 */
#include "platform/win32/focus_win32.h"

namespace ui::win32 {

void HandKeyboardTo(HWND window) {
  if (GetActiveWindow() != window || IsIconic(window))
    return;
  HWND focus = GetFocus();
  if (focus && focus != window && !IsChild(window, focus))
    return;
  // Setting the focus where it already is moves nothing.
  if (focus == window)
    SetFocus(nullptr);
  SetFocus(window);
  if (focus && focus != window)
    SetFocus(focus);
}

} // namespace ui::win32
