#pragma once

// Written on plain characters and key codes rather than GDK types so that it builds and is
// tested without a display.

#include <span>

namespace ui::gtk {

// The letter a shortcut pressed on a key stands for, in lower case, or 0 for none: the Latin
// letter the key types; else the first Latin letter the same key gives in another group of the
// keymap (what GTK's own key bindings fall back to), lowest group and level first; else the
// letter printed at the key's place on a US keyboard, as Windows finds Ctrl+A by the key's place
// on a layout without Latin letters. typed: the character the key types (0: none);
// inGroups: the characters of the key's other entries in the keymap, in group and level order;
// keycode: the hardware key (the evdev code + 8, as X11 and Wayland give it).
char ShortcutLetter(char32_t typed, std::span<const char32_t> inGroups, unsigned keycode);

} // namespace ui::gtk
