"""How the GTK window looks: unchanged under a modal message, labels within their places at
large text sizes. Read from the screen's pixels."""

import os
import time
import unittest

from harness import App, Session, wait_until
from layout import CLIENT, CONTROLS, scaled

PPI = 96
BACKGROUND_AT = (10, 10)  # a point of the empty client area


def rect(name, ppi=PPI):
    return tuple(scaled(v, ppi) for v in CONTROLS[name])


class LookTestCase(unittest.TestCase):
    xsettings = {}
    wm = "openbox"

    @classmethod
    def setUpClass(cls):
        cls.session = Session(PPI, wm=cls.wm, xsettings=cls.xsettings)
        cls.display = cls.session.display

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def start(self):
        app = App(self.session, os.environ["MACHPARAM_EXE"])
        self.addCleanup(app.kill)
        return app

    def pixels(self, app, x, y, width, height):
        return self.display.pixels(app.origin[0] + x, app.origin[1] + y, width, height)


class UnderAMessageTest(LookTestCase):
    # A window manager that tells GTK which window has the focus; no blinking caret or
    # animation that would change the pixels by themselves.
    wm = "icewm"
    xsettings = {"Net/CursorBlink": 0, "Gtk/EnableAnimations": 0}

    def test_the_window_keeps_its_look_while_a_message_is_open(self):
        app = self.start()
        app.click_control("EditPolzahl")
        app.state()
        app.paste("")
        # The labels and the field without the focus, whose look the focus does not change.
        parts = [rect(name) for name in ("StaticText_Polzahl", "StaticText_COM", "EditCom")]
        before = [self.pixels(app, *part) for part in parts]
        self.display.key("Return")
        dialog = app.dialog()
        wait_until(lambda: "_NET_WM_STATE_FOCUSED" not in self.display.run(
            "xprop", "-id", app.window, "_NET_WM_STATE"), "the window to lose the focus")
        # The window answers the loss of the focus at its next frame: watched for a second.
        end = time.monotonic() + 1.0
        while time.monotonic() < end:
            self.assertEqual([self.pixels(app, *part) for part in parts], before)
        self.display.key("Return")
        app.dialog_gone(dialog)
        app.state()
        self.assertEqual(app.close(), 0)


class LargeTextTestCase(LookTestCase):
    def test_labels_draw_only_inside_their_places(self):
        app = self.start()
        self.assertEqual(app.size, (scaled(CLIENT[0], PPI), scaled(CLIENT[1], PPI)))
        background = self.pixels(app, *BACKGROUND_AT, 1, 1)[0][0]
        for label, field in (("StaticText_Polzahl", "EditPolzahl"), ("StaticText_COM", "EditCom")):
            with self.subTest(label=label):
                left, top, width, height = rect(label)
                field_left = rect(field)[0]
                # Between the label's place and its field, and below the label.
                beside = self.pixels(app, left + width, top, field_left - left - width, height)
                below = self.pixels(app, left, top + height, width, 8)
                self.assertEqual({p for row in beside + below for p in row}, {background})
        self.assertEqual(app.close(), 0)


class Sans16Test(LargeTextTestCase):
    xsettings = {"Gtk/FontName": "Sans 16"}


class Sans24Test(LargeTextTestCase):
    xsettings = {"Gtk/FontName": "Sans 24"}


del LargeTextTestCase

if __name__ == "__main__":
    unittest.main()
