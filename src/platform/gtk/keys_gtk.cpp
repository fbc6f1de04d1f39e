#include "platform/gtk/keys_gtk.h"

#include "platform/gtk/shortcut_gtk.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <vector>

namespace ui::gtk {

namespace {

// The characters the hardware key gives in the keymap's groups and levels, in that order.
std::vector<char32_t> CharactersOfKey(unsigned keycode) {
  std::vector<char32_t> out;
  GdkDisplay* display = gdk_display_get_default();
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint n = 0;
  if (!display || !gdk_keymap_get_entries_for_keycode(gdk_keymap_get_for_display(display), keycode,
                                                      &keys, &keyvals, &n))
    return out;
  std::vector<std::pair<GdkKeymapKey, guint>> entries;
  for (gint i = 0; i < n; ++i)
    entries.emplace_back(keys[i], keyvals[i]);
  g_free(keys);
  g_free(keyvals);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return std::pair(a.first.group, a.first.level) < std::pair(b.first.group, b.first.level);
  });
  for (const auto& entry : entries)
    out.push_back(gdk_keyval_to_unicode(entry.second));
  return out;
}

} // namespace

// Looks into the keymap only for a key that types no Latin letter itself.
char LetterOfKey(unsigned keyval, unsigned keycode) {
  char32_t typed = gdk_keyval_to_unicode(keyval);
  if (char letter = ShortcutLetter(typed, {}, 0))
    return letter;
  std::vector<char32_t> inGroups = CharactersOfKey(keycode);
  return ShortcutLetter(typed, inGroups, keycode);
}

TranslatedKey TranslateKey(unsigned keyval, unsigned state, unsigned keycode) {
  TranslatedKey out;
  if (state & GDK_SHIFT_MASK)
    out.event.modifiers |= ModShift;
  if (state & GDK_CONTROL_MASK)
    out.event.modifiers |= ModCtrl;
  if (state & GDK_MOD1_MASK)
    out.event.modifiers |= ModAlt;
  bool shift = (out.event.modifiers & ModShift) != 0;
  bool ctrl = (out.event.modifiers & ModCtrl) != 0;
  bool alt = (out.event.modifiers & ModAlt) != 0;

  switch (keyval) {
  case GDK_KEY_Return:
  case GDK_KEY_KP_Enter:
  case GDK_KEY_ISO_Enter:
    out.event.key = Key::Enter;
    out.character = U'\r';
    return out;
  case GDK_KEY_Escape:
    out.event.key = Key::Escape;
    out.character = 27;
    return out;
  case GDK_KEY_Tab:
  case GDK_KEY_ISO_Left_Tab:
  case GDK_KEY_KP_Tab:
    out.event.key = Key::Tab;
    return out;
  case GDK_KEY_BackSpace:
    out.character = ctrl ? char32_t{0x7F} : U'\b';
    out.edit = EditKey::Native;
    return out;
  case GDK_KEY_Delete:
  case GDK_KEY_KP_Delete:
    // Shift+Delete cuts; Ctrl+Shift+Delete does nothing on the platform.
    if (ctrl)
      out.edit = shift ? EditKey::None : EditKey::DeleteToLineEnd;
    else if (!alt)
      out.edit = EditKey::Native;
    return out;
  case GDK_KEY_Insert:
  case GDK_KEY_KP_Insert:
    // Shift+Insert pastes, Ctrl+Insert copies; Insert alone would toggle overwriting.
    if (!alt && shift != ctrl)
      out.edit = EditKey::Native;
    return out;
  case GDK_KEY_Left:
  case GDK_KEY_Right:
  case GDK_KEY_Up:
  case GDK_KEY_Down:
  case GDK_KEY_Home:
  case GDK_KEY_End:
  case GDK_KEY_KP_Left:
  case GDK_KEY_KP_Right:
  case GDK_KEY_KP_Up:
  case GDK_KEY_KP_Down:
  case GDK_KEY_KP_Home:
  case GDK_KEY_KP_End:
  case GDK_KEY_Menu:
    if (!alt)
      out.edit = EditKey::Native;
    return out;
  case GDK_KEY_F10:
    // Shift+F10 opens the context menu.
    if (shift && !ctrl && !alt)
      out.edit = EditKey::Native;
    return out;
  default:
    break;
  }
  char32_t typed = gdk_keyval_to_unicode(keyval);
  // Shortcuts go by the key's place, whatever script the layout types.
  char letter = ctrl ? LetterOfKey(keyval, keycode) : ShortcutLetter(typed, {}, 0);
  if (letter == 'a')
    out.event.key = Key::A;
  if (alt)
    return out;
  if (ctrl) {
    // A control character that the key-press handler lets through keeps GTK's meaning
    // (Ctrl+C copies, Ctrl+V pastes), as on the platform; GTK's bindings find the key in
    // another group, as this does.
    if (letter) {
      out.character = static_cast<char32_t>(letter) & 0x1F;
      out.edit = EditKey::Native;
    }
    return out;
  }
  // Keysyms of editing and function keys have no character; neither does Delete.
  if (typed != 0 && typed != 0x7F)
    out.character = typed;
  return out;
}

} // namespace ui::gtk
