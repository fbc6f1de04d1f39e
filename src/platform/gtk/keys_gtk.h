#pragma once

#include "ui/widgetset.h"

#include <optional>

namespace ui::gtk {

// What a key that types no character of its own may do in a field: the keys of the platform's
// single-line edit, and none of the other key bindings of GTK's entry.
enum class EditKey {
  Native,          // caret movement, selection, Backspace, Delete, clipboard keys: GTK's own
  DeleteToLineEnd, // Ctrl+Delete
  None,            // any other binding (word deletion, overwrite, emoji chooser) stays unused
};

struct TranslatedKey {
  KeyEvent event;
  // The character the press types, as Windows would produce it: Ctrl+letter gives the
  // control character, Ctrl+Backspace character 127, keys that type nothing give none.
  std::optional<char32_t> character;
  EditKey edit = EditKey::None;
};

// A GDK key press or release (keyval, modifier state and hardware keycode) in the component
// layer's terms.
TranslatedKey TranslateKey(unsigned keyval, unsigned state, unsigned keycode);

// The Latin letter a key stands for in a shortcut, by its place where it types a letter of
// another script (ShortcutLetter), in lower case; 0 for none.
char LetterOfKey(unsigned keyval, unsigned keycode);

} // namespace ui::gtk
