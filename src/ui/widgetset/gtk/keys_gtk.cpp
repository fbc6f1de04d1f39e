#include "ui/widgetset/gtk/keys_gtk.h"

#include <gdk/gdk.h>

namespace ui::gtk {

TranslatedKey TranslateKey(unsigned keyval, unsigned state) {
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
  if (keyval == GDK_KEY_a || keyval == GDK_KEY_A)
    out.event.key = Key::A;
  if (alt)
    return out;
  char32_t typed = gdk_keyval_to_unicode(keyval);
  if (ctrl) {
    // A control character that the key-press handler lets through keeps GTK's meaning
    // (Ctrl+C copies, Ctrl+V pastes), as on the platform.
    if ((typed >= U'a' && typed <= U'z') || (typed >= U'A' && typed <= U'Z')) {
      out.character = typed & 0x1F;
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
