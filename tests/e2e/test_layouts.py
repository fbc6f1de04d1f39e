"""The window's shortcuts on keyboard layouts of other scripts: Ctrl+A selects the whole text,
Ctrl+C, V, X and Z do nothing, and Alt+O answers a message, found by the key's place as the
platform finds them."""

import os
import unittest

from harness import BACKEND, AppTestCase, record

# Each layout and the key pressed with Ctrl for each letter: the letter itself where the layout
# types it (wherever it stands), else the key at the letter's place on a US keyboard.
LETTERS = "acvxz"
LAYOUTS = [
    ("us", dict(zip(LETTERS, LETTERS))),
    ("de", dict(zip(LETTERS, LETTERS))),  # z where a US keyboard has y
    ("fr", dict(zip(LETTERS, LETTERS))),  # a where a US keyboard has q
    # The Russian group active, a Latin group beside it.
    ("ru,us", {"a": "Cyrillic_ef", "c": "Cyrillic_es", "v": "Cyrillic_em",
               "x": "Cyrillic_che", "z": "Cyrillic_ya"}),
    # No Latin group at all.
    ("ru", {"a": "Cyrillic_ef", "c": "Cyrillic_es", "v": "Cyrillic_em",
            "x": "Cyrillic_che", "z": "Cyrillic_ya"}),
    ("gr", {"a": "Greek_alpha", "c": "Greek_psi", "v": "Greek_omega",
            "x": "Greek_chi", "z": "Greek_zeta"}),
    ("ara", {"a": "Arabic_sheen", "c": "Arabic_hamzaonwaw", "v": "Arabic_ra",
             "x": "Arabic_hamza", "z": "Arabic_hamzaonyeh"}),
]

# Wine's X11 keyboard gives the letter keys of a layout without Latin letters virtual-key codes
# of its own (Wine 8 on `setxkbmap ru`: 0xE6 at A's place, VK_F14 at C's, VK_F15 at V's), where
# Windows' own layouts give the letter's code at its place; Ctrl plus such a key selects nothing
# in Wine's notepad either.
WINE_NO_LETTER_KEYS = {"ru", "gr", "ara"}

# The key at O's place on each layout, which with Alt answers the message's "&OK".
O_KEYS = [("us", "o"), ("fr", "o"), ("ru,us", "Cyrillic_shcha"), ("ru", "Cyrillic_shcha"),
          ("gr", "Greek_omicron")]


class LayoutShortcutsTest(AppTestCase):
    def setUp(self):
        # The program runs on a fresh start for each layout: Wine reads the keymap once.
        keymap = os.path.join(self.display.home, "keymap.xkb")
        self.display.run("xkbcomp", self.display.env["DISPLAY"], keymap)
        self.addCleanup(self.display.run, "xkbcomp", keymap, self.display.env["DISPLAY"])

    def clipboard(self):
        if self.session.wine:
            return self.session.wine.read_clipboard()
        data = self.display.clipboard()
        return data.decode() if data is not None else None

    def check_field(self, keys, typed, expected):
        """In the focused field, its text unselected: Ctrl+A then typed replaces the text;
        then Ctrl+V, X and Z, each finished by Enter, leave it so; Ctrl+C copies nothing."""
        self.display.key("End", "ctrl+" + keys["a"])
        self.display.type(typed)
        self.display.key("Return")
        self.assertEqual(self.app.state(), expected, "Ctrl+A selects the whole text")
        self.display.set_clipboard(b"99")
        for letter in "vxz":
            self.display.key("ctrl+" + keys[letter], "Return")
            self.assertEqual(self.app.state(), expected, f"Ctrl+{letter.upper()} does nothing")
        # The Enter after it has been handled, so has the copy it would have been.
        self.display.key("ctrl+" + keys["c"], "Return")
        self.assertEqual(self.app.state(), expected)
        self.assertEqual(self.clipboard(), "99", "Ctrl+C copies nothing")

    def test_shortcuts_by_the_keys_place_in_both_fields(self):
        for layout, keys in LAYOUTS:
            with self.subTest(layout=layout):
                if BACKEND == "wine" and layout in WINE_NO_LETTER_KEYS:
                    self.skipTest(f"Wine ({layout}): the key at A's place has a virtual-key "
                                  "code of Wine's own, not VK_A as on Windows")
                self.display.run("setxkbmap", "-layout", layout)
                self.app = self.start_app()
                try:
                    # The port field has the focus and "1".
                    self.check_field(keys, "3", record(com=3))
                    self.app.click_control("EditPolzahl")
                    self.assertEqual(self.app.state(), record(com=3))
                    # "7" counts as 6; "27", had Ctrl+A selected nothing, as 12.
                    self.check_field(keys, "7", record(pole=6, com=3))
                    self.close_app()
                finally:
                    # A failed layout leaves no window behind to take the next one's keys.
                    self.app.kill()


    def test_alt_and_the_key_at_os_place_answer_the_message(self):
        for layout, key in O_KEYS:
            with self.subTest(layout=layout):
                if BACKEND == "wine" and layout in WINE_NO_LETTER_KEYS:
                    self.skipTest(f"Wine ({layout}): the key at O's place has a virtual-key "
                                  "code of Wine's own, not VK_O as on Windows")
                self.display.run("setxkbmap", "-layout", layout)
                self.app = self.start_app()
                try:
                    # An empty pole count brings the message.
                    self.app.click_control("EditPolzahl")
                    self.assertEqual(self.app.state(), record(com=1))
                    self.display.key("ctrl+a", "BackSpace", "Return")
                    dialog = self.app.dialog()
                    self.display.key("alt+" + key)
                    self.app.dialog_gone(dialog)
                    self.assertEqual(self.app.state(), record(com=1))
                    self.close_app()
                finally:
                    self.app.kill()


if __name__ == "__main__":
    unittest.main()
