#include "platform/gtk/shortcut_gtk.h"

#include <string_view>

namespace ui::gtk {

namespace {

char LatinLower(char32_t c) {
  if (c >= U'a' && c <= U'z')
    return static_cast<char>(c);
  if (c >= U'A' && c <= U'Z')
    return static_cast<char>(c - U'A' + U'a');
  return 0;
}

// The letter rows of a US keyboard by evdev code + 8: Q to P from 24, A to L from 38, Z to M
// from 52.
char LetterAtPlace(unsigned keycode) {
  struct Row {
    unsigned first;
    std::string_view letters;
  };
  static constexpr Row kRows[] = {{24, "qwertyuiop"}, {38, "asdfghjkl"}, {52, "zxcvbnm"}};
  for (const Row& row : kRows)
    if (keycode >= row.first && keycode - row.first < row.letters.size())
      return row.letters[keycode - row.first];
  return 0;
}

} // namespace

char ShortcutLetter(char32_t typed, std::span<const char32_t> inGroups, unsigned keycode) {
  if (char letter = LatinLower(typed))
    return letter;
  for (char32_t c : inGroups)
    if (char letter = LatinLower(c))
      return letter;
  // A key that types a character of its own (a digit, punctuation) is that key; only one that
  // types a letter of another script stands for the letter at its place.
  bool otherScript = typed > 0x7F;
  return otherScript ? LetterAtPlace(keycode) : 0;
}

} // namespace ui::gtk
