"""A GNOME-style 200 % session on X11: XSETTINGS (xsettingsd) ask GTK for a window scale of 2
and 192 pixels per inch on a 2560 x 1600 screen. The window is laid out at 96 per inch in
GTK's own pixels, each two device pixels wide; what the X server shows is measured in device
pixels."""

import os
import types
import unittest

from harness import App, Display, record
from layout import CLIENT, ORIGIN, scaled

SCALE = 2
PPI = 96 * SCALE
SCREEN = (2560, 1600)
XSETTINGS = {"Xft/DPI": PPI * 1024, "Gdk/WindowScalingFactor": SCALE,
             "Gdk/UnscaledDPI": 96 * 1024}


class ScaledWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display(PPI, xsettings=XSETTINGS, screen=SCREEN)
        # What App needs of a session: its display.
        cls.session = types.SimpleNamespace(display=cls.display)

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.app = App(self.session, os.environ["MACHPARAM_EXE"])
        self.addCleanup(self.app.kill)

    def test_geometry_digits_and_a_dialog_at_200_percent(self):
        (left, top), size = self.app.origin, self.app.size
        # 631 x 766 at 192 per inch: GTK lays out 505 x 613 of its pixels at 96 per inch.
        self.assertEqual(size, (scaled(CLIENT[0], PPI), scaled(CLIENT[1], PPI)))
        self.assertEqual(size, (1010, 1226))
        print(f"\nclient at ({left}, {top}) device pixels, {size[0]} x {size[1]}", flush=True)
        # GTK counts a window's place in its own pixels too: Left lands at twice its value.
        # Top would put the window's foot below the screen, so the window manager moves it up.
        self.assertEqual(left, SCALE * ORIGIN[0])
        self.assertLessEqual(top + size[1], SCREEN[1])
        self.assertTrue(top == SCALE * ORIGIN[1] or top + size[1] > SCREEN[1] - 40)

        self.display.type("4")
        self.display.key("Return")
        self.assertEqual(self.app.state(), record(com=4))
        # The pole field where the scaled layout puts it, in device pixels.
        self.app.click_control("EditPolzahl")
        self.assertEqual(self.app.state(), record(com=4))
        self.display.type("5")
        self.display.key("Return")
        self.assertEqual(self.app.state(), record(com=4, pole=4))

        self.display.key("ctrl+a", "BackSpace", "Return")
        dialog = self.app.dialog()
        (x, y), (width, height) = self.app.x_geometry(dialog)
        self.assertTrue(0 <= x and x + width <= SCREEN[0] and 0 <= y and y + height <= SCREEN[1],
                        f"the message at {(x, y, width, height)}")
        self.display.key("Return")
        self.app.dialog_gone(dialog)
        self.assertEqual(self.app.state(), record(com=4, pole=4))
        self.assertEqual(self.app.close(), 0)


if __name__ == "__main__":
    unittest.main()
