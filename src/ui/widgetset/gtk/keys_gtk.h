#pragma once

#include "ui/widgetset.h"

#include <optional>

namespace ui::gtk {

struct TranslatedKey {
  KeyEvent event;
  // The character the press types, as Windows would produce it: Ctrl+letter gives the
  // control character, keys that type nothing give none.
  std::optional<char32_t> character;
};

// A GDK key press or release (keyval and modifier state) in the component layer's terms.
TranslatedKey TranslateKey(unsigned keyval, unsigned state);

} // namespace ui::gtk
