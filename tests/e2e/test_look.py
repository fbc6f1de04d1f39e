"""How the GTK window looks: unchanged under a modal message, labels within their room at
every text size and smoothed as the desktop smooths text. Read from the screen's pixels."""

import os
import time
import unittest

from harness import App, Session, contrast, record, wait_until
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


class LabelTestCase(LookTestCase):
    def label_and_field(self, app):
        """For each label: its place, its field's place, and the client area's background."""
        background = self.pixels(app, *BACKGROUND_AT, 1, 1)[0][0]
        for label, field in (("StaticText_Polzahl", "EditPolzahl"), ("StaticText_COM", "EditCom")):
            yield label, rect(label), rect(field), background


class DefaultTextTest(LabelTestCase):
    def test_a_caption_wider_than_its_label_shows_up_to_its_field(self):
        # The toolkit's default font is wider than the one the places were made for: the
        # colon of "COM:" stands past the label's width, in the room before the field.
        app = self.start()
        label, (left, top, width, height), field, background = list(self.label_and_field(app))[1]
        room = self.pixels(app, left + width, top, field[0] - left - width, height)
        self.assertNotEqual({p for row in room for p in row}, {background}, label)
        self.assertEqual(app.close(), 0)


class SmoothingTestCase(LabelTestCase):
    """Both captions drawn as the desktop draws text, the draft one of "X1:" too: with
    antialiasing, the glyphs' edges have shades between the text's colour and the
    background's."""
    smoothed = True

    def test_captions_follow_the_desktops_antialiasing(self):
        app = self.start()
        for label, place, _, _ in self.label_and_field(app):
            with self.subTest(label=label):
                colours = {p for row in self.pixels(app, *place) for p in row}
                self.assertEqual(len(colours) > 2, self.smoothed, colours)
        self.assertEqual(app.close(), 0)


class SmoothedDesktopTest(SmoothingTestCase):
    pass


class AliasedDesktopTest(SmoothingTestCase):
    xsettings = {"Xft/Antialias": 0}
    smoothed = False


del SmoothingTestCase


class ContrastTestCase(LabelTestCase):
    """Each caption as far from its background as WCAG asks at least (4.5:1), "X1:", which asks
    for black, too: measured as the pixel of its glyphs that stands out most."""
    theme = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.theme:
            cls.display.env["GTK_THEME"] = cls.theme

    def test_captions_can_be_read_on_the_themes_background(self):
        app = self.start()

        def ratios():
            return {label: round(max(contrast(p, background)
                                     for row in self.pixels(app, *place) for p in row), 2)
                    for label, place, _, background in self.label_and_field(app)}
        # Waited for, as the window may not have drawn its captions yet.
        try:
            wait_until(lambda: min(ratios().values()) >= 4.5, "a contrast of 4.5:1 at least")
        except AssertionError as error:
            raise AssertionError(f"{error}: {ratios()}") from None
        self.assertEqual(app.close(), 0)


class DefaultThemeContrastTest(ContrastTestCase):
    pass


class DarkThemeContrastTest(ContrastTestCase):
    theme = "Adwaita:dark"


class InverseHighContrastTest(ContrastTestCase):
    theme = "HighContrastInverse"


del ContrastTestCase


class DensityTestCase(LabelTestCase):
    """The layout at the density text is drawn at: the client area and the labels' places
    scaled to it, each caption whole, neither cut at its room's end nor at its foot."""

    def assert_laid_out_at(self, app, ppi, widths_at_96=None):
        """Returns how wide each caption is drawn; widths_at_96: as wide as at 96 per inch
        scaled, give or take a fifth (a caption cut at a room left as it was is narrower)."""
        try:
            wait_until(lambda: app.client_geometry()[1] == (scaled(CLIENT[0], ppi),
                                                            scaled(CLIENT[1], ppi)),
                       f"the client area at {ppi} pixels per inch")
        except AssertionError as error:
            raise AssertionError(f"{error}: {app.client_geometry()[1]}") from None
        # A window grown past the screen's foot is moved up by the window manager.
        app.origin = app.client_geometry()[0]

        def faults():
            """What is wrong with the captions as drawn now; the window draws itself anew once
            laid out."""
            background = self.pixels(app, *BACKGROUND_AT, 1, 1)[0][0]
            found = []
            widths.clear()
            for label, field in (("StaticText_Polzahl", "EditPolzahl"),
                                 ("StaticText_COM", "EditCom")):
                left, top, _, height = rect(label, ppi)
                room = rect(field, ppi)[0] - left
                caption = self.pixels(app, left, top, room, height)
                if {p for row in caption for p in row} == {background}:
                    found.append(f"{label} not drawn")
                if {row[-1] for row in caption} != {background}:
                    found.append(f"{label} cut at its room")
                if set(caption[-1]) != {background}:
                    found.append(f"{label} cut at its foot")
                inked = [x for x in range(room) if any(row[x] != background for row in caption)]
                widths[label] = inked[-1] - inked[0] + 1 if inked else 0
                if widths_at_96 and abs(widths[label] * 96 / ppi - widths_at_96[label]) > \
                        widths_at_96[label] / 5:
                    found.append(f"{label} {widths[label]} wide, {widths_at_96[label]} at 96")
            return found
        widths = {}
        try:
            wait_until(lambda: not faults(), f"the captions whole at {ppi} pixels per inch")
        except AssertionError as error:
            raise AssertionError(f"{error}: {faults()}") from None
        return widths


class DpiScaleTest(DensityTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.display.env["GDK_DPI_SCALE"] = "1.5"

    def test_the_window_is_laid_out_as_its_text_is_scaled(self):
        app = self.start()
        self.assert_laid_out_at(app, 144)
        self.assertEqual(app.size, (757, 919))
        self.assertEqual(app.close(), 0)


class LiveDensityTest(DensityTestCase):
    xsettings = {"Xft/DPI": 96 * 1024}

    def test_the_window_is_laid_out_again_as_the_density_changes(self):
        app = self.start()
        widths = self.assert_laid_out_at(app, 96)
        for ppi in (144, 192, 96):
            self.display.change_xsettings({"Xft/DPI": ppi * 1024})
            self.assert_laid_out_at(app, ppi, widths)
        self.display.key("ctrl+a", "7", "Return")
        self.assertEqual(app.state(), record(com=7))
        self.assertEqual(app.close(), 0)


del DensityTestCase


class NoFontTest(LookTestCase):
    """A fontconfig that finds no font at all: GTK's entry then asks for thousands of pixels."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        config = os.path.join(cls.display.home, "fonts.conf")
        with open(config, "w") as f:
            f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                    f"<fontconfig><cachedir>{cls.display.home}/fontconfig</cachedir>"
                    "</fontconfig>\n")
        cls.display.env["FONTCONFIG_FILE"] = config

    def test_the_window_keeps_its_own_size(self):
        app = self.start()
        self.assertEqual(app.size, (scaled(CLIENT[0], PPI), scaled(CLIENT[1], PPI)))
        self.display.key("5", "Return")
        self.assertEqual(app.state(), record(com=5))
        self.assertEqual(app.close(), 0)


class LargeTextTestCase(LabelTestCase):
    def test_labels_draw_only_inside_their_room(self):
        app = self.start()
        self.assertEqual(app.size, (scaled(CLIENT[0], PPI), scaled(CLIENT[1], PPI)))
        for label, (left, top, width, height), field, background in self.label_and_field(app):
            with self.subTest(label=label):
                below = self.pixels(app, left, top + height, field[0] - left, 8)
                self.assertEqual({p for row in below for p in row}, {background})
                # Where the label's rows cross the field, inside the field's border, the
                # field shows only its own background: nothing of the caption is drawn over
                # it. A field is at least as high as its place says.
                f_left, f_top, _, f_height = field
                rows_top = max(top, f_top) + 4
                rows = min(top + height, f_top + f_height) - 4 - rows_top
                inside = self.pixels(app, f_left + 2, rows_top, 2, rows)
                self.assertEqual(len({p for row in inside for p in row}), 1, inside)
        self.assertEqual(app.close(), 0)


class Sans16Test(LargeTextTestCase):
    xsettings = {"Gtk/FontName": "Sans 16"}


class Sans24Test(LargeTextTestCase):
    xsettings = {"Gtk/FontName": "Sans 24"}


del LargeTextTestCase

if __name__ == "__main__":
    unittest.main()
