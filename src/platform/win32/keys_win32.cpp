/*
 * Maps key codes and held modifiers to key events and joins UTF-16 units into characters, keeping
 * only a pending high surrogate between calls.
 */
#include "platform/win32/keys_win32.h"

#include <utility>

namespace ui::win32 {

namespace {

// The virtual-key codes that the component layer tells apart (winuser.h).
constexpr unsigned kVkTab = 0x09;
constexpr unsigned kVkReturn = 0x0D;
constexpr unsigned kVkEscape = 0x1B;
constexpr unsigned kVkA = 0x41;

} // namespace

KeyEvent TranslateKey(unsigned virtualKey, bool shift, bool ctrl, bool alt) {
  KeyEvent out;
  if (shift)
    out.modifiers |= ModShift;
  if (ctrl)
    out.modifiers |= ModCtrl;
  if (alt)
    out.modifiers |= ModAlt;
  static constexpr std::pair<unsigned, Key> kKeys[] = {
      {kVkReturn, Key::Enter}, {kVkEscape, Key::Escape}, {kVkTab, Key::Tab}, {kVkA, Key::A}};
  // A code outside the table leaves the key at its default; the modifiers are still reported.
  for (auto [code, key] : kKeys)
    if (code == virtualKey)
      out.key = key;
  return out;
}

std::optional<char32_t> CharDecoder::Feed(char16_t unit) {
  bool isHigh = unit >= 0xD800 && unit <= 0xDBFF;
  bool isLow = unit >= 0xDC00 && unit <= 0xDFFF;
  char16_t high = high_;
  // Cleared before any branch, so a waiting half pairs with the very next unit or not at all.
  high_ = 0;
  if (isHigh) {
    high_ = unit;
    return high ? std::optional<char32_t>(U'\uFFFD') : std::nullopt;
  }
  // 0xD83D then 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
  if (isLow)
    return high ? 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(unit) - 0xDC00)
                : U'\uFFFD';
  return unit;
}

} // namespace ui::win32
