"""The Windows build under Wine's explorer desktop with a real taskbar: the application's one
taskbar button minimises and restores it, and every activation through it leaves the keyboard
with the window or dialog that should have it. The state lines show what the keys reached."""

import os
import unittest

import test_entry
from harness import DesktopWineApp, Session, record, wait_until

DESKTOP = (1200, 900)


class TaskbarTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = Session(96, desktop=DESKTOP)
        cls.display = cls.session.display

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def setUp(self):
        self.app = DesktopWineApp(self.session, os.environ["MACHPARAM_EXE"])
        self.addCleanup(self.app.kill)
        self.app.click_control("EditPolzahl")
        self.assertEqual(self.app.state(), record(com=1))

    def test_restored_the_window_has_the_keyboard_in_the_field_that_had_it(self):
        for digit, pole in (("8", 8), ("5", 4), ("9", 8)):
            with self.subTest(digit=digit):
                self.app.click_taskbar_button()
                wait_until(self.app.minimised, "the application to be minimised")
                self.app.click_taskbar_button()
                wait_until(self.app.shown, "the window to be shown")
                wait_until(self.app.is_active, "the window to be active")
                self.display.key("ctrl+a", digit, "Return")
                self.assertEqual(self.app.state(), record(com=1, pole=pole))
        self.assertEqual(self.app.close(), 0)

    def click_taskbar_with_dialog_open(self):
        dialog = self.app._dialog_window()[1]["hwnd"]
        self.app.click_taskbar_button()
        # The click hands the foreground round to the application's entry and back.
        self.assertEqual(self.app.foreground_after(1.0), dialog)
        self.display.key("Return")
        self.app.dialog_gone(None)

    def test_a_taskbar_click_leaves_an_open_dialog_with_the_keyboard(self):
        self.app.paste("")
        self.display.key("Return")
        self.app.dialog()
        self.click_taskbar_with_dialog_open()
        self.assertEqual(self.app.state(), record(com=1))
        self.display.key("ctrl+a", "4", "Return")
        self.assertEqual(self.app.state(), record(com=1, pole=4))
        self.app.click_control("EditCom")
        self.assertEqual(self.app.state(), record(com=1, pole=4))
        self.app.paste("")
        self.display.key("Return")
        self.app.dialog()
        self.click_taskbar_with_dialog_open()
        self.assertTrue(self.app.no_state_pending())
        self.display.key("ctrl+a", "7", "Return")
        self.assertEqual(self.app.state(), record(com=7, pole=4))
        self.assertEqual(self.app.close(), 0)

    def open_menu(self, way):
        if way == "taskbar menu":
            self.app.click_taskbar_button(mouse_button=3)
        else:
            # The window menu of the form's caption bar. (Alt+Space is the window manager's:
            # it opens the desktop window's menu before Wine sees the key.)
            form = self.app.form()
            left, top, width, _ = form["frame"]
            dx, dy = self.app._desktop_origin()
            self.display.click(dx + left + width // 3, dy + (top + form["client"][1]) // 2, 3)
        wait_until(self.app.menu_open, "the " + way)

    def test_move_from_a_menu_moves_the_window_and_leaves_the_keys_with_the_field(self):
        # Move, one step left and Return to end it: the window is neither hidden nor
        # minimised, and the digits that follow reach the field.
        for way, digit, pole in (("taskbar menu", "8", 8), ("window menu", "5", 4)):
            with self.subTest(way=way):
                before = self.app.form()["frame"]
                self.open_menu(way)
                self.display.key("m")
                wait_until(lambda: not self.app.menu_open(), "the menu to close")
                # Left until the move has begun and moved it: a Left before that moves only
                # the field's caret.
                def moved():
                    self.display.key("Left")
                    form = self.app.form()
                    return form and form["frame"] != before
                wait_until(moved, "the window to move")
                self.display.key("Return")
                wait_until(self.app.is_active, "the window to be active")
                self.display.key("ctrl+a", digit, "Return")
                self.assertEqual(self.app.state(), record(com=1, pole=pole))
                self.assertTrue(self.app.shown())
                self.assertFalse(self.app.application_window()["iconic"])
        self.assertEqual(self.app.close(), 0)


class TypedAheadInDesktopTest(test_entry.TypedAheadTest):
    """Keys typed ahead where the keyboard never changes hands between X windows: every key
    typed reaches the program."""
    in_desktop = True

    # A desktop of its own, after the taskbar's: its prefix is made anew.
    @classmethod
    def setUpClass(cls):
        cls.session = Session(96, desktop=DESKTOP)
        cls.addClassCleanup(cls.session.close)
        cls.display = cls.session.display

    def start_app(self, with_stdout=True, popen=None):
        app = DesktopWineApp(self.session, os.environ["MACHPARAM_EXE"], with_stdout)
        self.addCleanup(app.kill)
        return app


if __name__ == "__main__":
    unittest.main()
