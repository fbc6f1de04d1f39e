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
    out.character = U'\b';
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
    if ((typed >= U'a' && typed <= U'z') || (typed >= U'A' && typed <= U'Z'))
      out.character = typed & 0x1F;
    return out;
  }
  // Keysyms of editing and function keys have no character; neither does Delete.
  if (typed != 0 && typed != 0x7F)
    out.character = typed;
  return out;
}

} // namespace ui::gtk
