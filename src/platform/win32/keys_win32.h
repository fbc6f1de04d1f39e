#pragma once

// Written on plain integers rather than Win32 types so that it builds and is tested anywhere.

#include "ui/widgetset.h"

#include <optional>

namespace ui::win32 {

// A virtual-key code (WM_KEYDOWN's wParam) with the modifiers held, in the component layer's terms.
KeyEvent TranslateKey(unsigned virtualKey, bool shift, bool ctrl, bool alt);

// Joins the UTF-16 units of successive WM_CHAR messages into characters: a high surrogate waits
// for its low half; a low half without its high half, or a high half followed by another high
// half, is reported as U+FFFD; a high half followed by any other unit is dropped.
class CharDecoder {
public:
  std::optional<char32_t> Feed(char16_t unit);

private:
  char16_t high_ = 0;
};

} // namespace ui::win32
