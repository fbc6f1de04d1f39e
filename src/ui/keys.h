#pragma once

namespace ui {

// The character a key-press handler receives for a typed character: below 128 unchanged,
// control characters included; anything else as "?".
char KeyPressChar(char32_t typed);

} // namespace ui
