"""A dialog opens within the work area of its screen, whatever its text: the report on a long
paste on a 640x480 screen (GTK) and at 192 pixels per inch on a 1200x900 explorer desktop
(Wine), each with its buttons on the screen and answering. (The main window is bigger than
the small screen: where it stands there is the window manager's choice.)"""

import os
import unittest

from harness import BACKEND, App, DesktopWineApp, Session, record

WINE = BACKEND == "wine"
# The screen, its density, and the paste: digits far too many for a number.
SCREEN, PPI = ((1200, 900), 192) if WINE else ((640, 480), 96)
PASTE = "7" * 70000


class SmallScreenTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if WINE:
            cls.session = Session(PPI, desktop=SCREEN)
        else:
            cls.session = Session(PPI, accessible=True, screen=SCREEN,
                                  wm=os.environ.get("MACHPARAM_WM", "openbox"))
        cls.display = cls.session.display

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_the_report_on_a_long_paste_keeps_its_buttons_in_the_work_area(self):
        app = (DesktopWineApp if WINE else App)(self.session, os.environ["MACHPARAM_EXE"])
        self.addCleanup(app.kill)
        app.paste(PASTE)
        self.display.key("Return")
        dialog = app.dialog()
        left, top, right, bottom = app.work_area()
        frame = app.dialog_frame(dialog)
        self.assertTrue(left <= frame[0] and frame[0] + frame[2] <= right and
                        top <= frame[1] and frame[1] + frame[3] <= bottom,
                        f"the dialog at {frame}, the work area {(left, top, right, bottom)}")
        buttons = app.dialog_buttons(dialog)
        self.assertEqual([name for name, _ in buttons], ["&OK", "Abort"] if WINE else
                         ["OK", "Abort"])
        for name, (x, y, width, height) in buttons:
            self.assertTrue(left <= x and x + width <= right and top <= y and
                            y + height <= bottom, f"{name} at {(x, y, width, height)}")
        self.display.key("Return")
        app.dialog_gone(dialog)
        self.display.key("ctrl+a", "5", "Return")
        self.assertEqual(app.state(), record(com=5))
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
