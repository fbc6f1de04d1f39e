// The letter a Ctrl shortcut stands for on the GTK build, by the key's place on any layout.

#include "platform/gtk/shortcut_gtk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui::gtk::ShortcutLetter;

TEST(GtkShortcutLetter, ByTheLetterTypedElseAnotherGroupElseThePlace) {
  struct Case {
    std::string layout;
    char32_t typed;
    std::vector<char32_t> inGroups;
    unsigned keycode;
    char letter;
  };
  const Case cases[] = {
      {"us: a", U'a', {U'a', U'A'}, 38, 'a'},
      {"us: Shift+a", U'A', {U'a', U'A'}, 38, 'a'},
      // A Latin layout's own letters, wherever they stand.
      {"fr: a at the place of q", U'a', {U'a', U'A'}, 24, 'a'},
      {"fr: q at the place of a", U'q', {U'q', U'Q'}, 38, 'q'},
      {"de: z at the place of y", U'z', {U'z', U'Z'}, 29, 'z'},
      // The Russian group active, a Latin group beside it: the Latin group's letter.
      {"ru,us: ef", U'ф', {U'ф', U'Ф', U'a', U'A'}, 38, 'a'},
      {"ru,fr: ef", U'ф', {U'ф', U'Ф', U'q', U'Q'}, 38, 'q'},
      {"us,ru with ru active: es", U'с', {U'c', U'C', U'с', U'С'}, 54, 'c'},
      // No Latin group: the letter at the key's place.
      {"ru: ef", U'ф', {U'ф', U'Ф'}, 38, 'a'},
      {"ru: ya", U'я', {U'я', U'Я'}, 52, 'z'},
      {"gr: final sigma", U'ς', {U'ς', U'Σ'}, 25, 'w'},
      {"ara: sheen", U'ش', {U'ش', U'\\'}, 38, 'a'},
      {"ru: em", U'м', {U'м', U'М'}, 55, 'v'},
      // Keys that are no letter stay none, in every script.
      {"ru: kha at the place of [", U'х', {U'х', U'Х'}, 34, 0},
      {"us,ru: [ with ru active", U'х', {U'[', U'{', U'х', U'Х'}, 34, 0},
      {"fr: comma at the place of m", U',', {U',', U'?'}, 58, 0},
      {"us: digit", U'1', {U'1', U'!'}, 10, 0},
      {"key that types nothing", 0, {}, 38, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShortcutLetter(c.typed, c.inGroups, c.keycode), c.letter) << c.layout;
}

} // namespace
