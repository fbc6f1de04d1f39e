/*
 * Narrows a typed character to ASCII: "A" stays, U+00E9 becomes "?".
 */
#include "ui/keys.h"

namespace ui {

char KeyPressChar(char32_t typed) {
  return typed < 128 ? static_cast<char>(typed) : '?';
}

} // namespace ui
