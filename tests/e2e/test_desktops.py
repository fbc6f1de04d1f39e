"""The window under the window manager MACHPARAM_WM (openbox, mutter, xfwm4, kwin_x11), started
while a terminal is the active window, as a user starts it, and on an empty desktop: the window
manager takes it for the application's own window, gives it the keyboard at start, a task bar
entry, the keyboard back after every dialog, which it centres on the window, and a place in its
window switcher; the window keeps its size whatever it is asked to become."""

import os
import re
import unittest

from harness import App, Session, Terminal, record, wait_until
from layout import ORIGIN

WM = os.environ.get("MACHPARAM_WM", "openbox")
PPI = 96


def atoms(display, window, name):
    """A window's (or the root's) atom list property, as names."""
    where = ["-root"] if window == "root" else ["-id", window]
    out = display.run("xprop", *where, "-notype", name)
    return out.partition("=")[2].replace(",", " ").split()


def windows(display, name):
    """A root window list property (_NET_CLIENT_LIST, its stacking order), as decimal ids."""
    out = display.run("xprop", "-root", name)
    return [str(int(w, 16)) for w in re.findall(r"0x[0-9a-f]+", out)]


class DesktopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = Session(PPI, wm=WM)
        cls.display = cls.session.display
        try:
            cls.terminal = Terminal(cls.display)
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.terminal.close()
        cls.session.close()

    def setUp(self):
        self.terminal.activate()
        # Waits for the window to be mapped and active, with no click: the first check.
        self.app = App(self.session, os.environ["MACHPARAM_EXE"])
        self.addCleanup(self.app.kill)

    def close_app(self):
        self.assertEqual(self.app.close(), 0)

    def test_the_window_starts_on_top_with_the_keys_in_com(self):
        self.assertEqual(windows(self.display, "_NET_CLIENT_LIST_STACKING")[-1], self.app.window)
        # COM's text is selected at start: the digit replaces it.
        self.display.key("5", "Return")
        self.assertEqual(self.app.state(), record(com=5))
        self.close_app()

    def test_the_window_stands_where_it_was_placed_as_by_its_user(self):
        self.assertEqual(self.app.origin, ORIGIN)
        self.assertIn("user specified location",
                      self.display.run("xprop", "-id", self.app.window, "WM_NORMAL_HINTS"))
        self.close_app()

    def test_the_window_has_its_one_task_bar_entry(self):
        state = atoms(self.display, self.app.window, "_NET_WM_STATE")
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        self.assertNotIn("_NET_WM_STATE_SKIP_PAGER", state)
        self.assertEqual(atoms(self.display, self.app.window, "_NET_WM_WINDOW_TYPE"),
                         ["_NET_WM_WINDOW_TYPE_NORMAL"])
        # The program's one managed window is the entry, named by its icon name.
        ours = [w for w in windows(self.display, "_NET_CLIENT_LIST")
                if self.display.run("xprop", "-id", w, "-notype", "_NET_WM_PID").split()[-1:]
                == [str(self.app.proc.pid)]]
        self.assertEqual(ours, [self.app.window])
        icon_name = self.display.run("xprop", "-id", self.app.window, "-notype", "WM_ICON_NAME")
        self.assertIn('"machparam"', icon_name)
        self.close_app()

    def answer_and_type(self, answer, answered, digit, after):
        """Answers the dialog the last Return brought; then the window is active again and the
        keys reach the field that had the focus."""
        dialog = self.app.dialog()
        self.display.key(answer)
        self.app.dialog_gone(dialog)
        if answered:
            self.assertEqual(self.app.state(), answered)
        self.assertTrue(self.app.no_state_pending())
        self.display.key("ctrl+a", digit, "Return")
        self.assertEqual(self.app.state(), after)
        self.close_app()

    def test_the_keys_come_back_to_com_after_the_report(self):
        self.app.paste("a")
        self.display.key("Return")
        self.answer_and_type("Return", None, "5", record(com=5))

    def assert_centred_within_the_work_area(self, dialog, name):
        """Centred on the window's frame, both frames as the window manager drew them (once
        mapped, the dialog may be moved to where its real frame puts it), and inside the work
        area."""
        window = self.app.dialog_frame(self.app.window)

        def centred():
            x, y, width, height = self.app.dialog_frame(dialog)
            return (abs(2 * x + width - 2 * window[0] - window[2]) <= 2 and
                    abs(2 * y + height - 2 * window[1] - window[3]) <= 2)
        try:
            wait_until(centred, f"the {name} to be centred on the window")
        except AssertionError as error:
            raise AssertionError(f"{error}: the {name} at {self.app.dialog_frame(dialog)}, the "
                                 f"window at {window}") from None
        x, y, width, height = self.app.dialog_frame(dialog)
        left, top, right, bottom = self.app.work_area()
        self.assertTrue(left <= x and x + width <= right and top <= y and y + height <= bottom,
                        f"the {name} at {(x, y, width, height)}")

    def test_the_keys_come_back_to_the_pole_count_after_the_message(self):
        self.app.click_control("EditPolzahl")
        self.assertEqual(self.app.state(), record(com=1))
        self.app.paste("")
        self.display.key("Return")
        self.assert_centred_within_the_work_area(self.app.dialog(), "message")
        self.answer_and_type("Escape", record(com=1), "6", record(com=1, pole=6))

    def test_the_report_is_placed_on_the_window_within_the_work_area(self):
        self.app.paste("a")
        self.display.key("Return")
        dialog = self.app.dialog()
        self.assert_centred_within_the_work_area(dialog, "report")
        self.display.key("Return")
        self.app.dialog_gone(dialog)
        self.close_app()

    def test_the_window_keeps_its_size_when_asked_to_grow(self):
        # The requests a window menu's Fullscreen and Maximise send; xfwm4 and kwin_x11 carry
        # them out for a window of fixed size.
        for grow, states in (("fullscreen", {"_NET_WM_STATE_FULLSCREEN"}),
                             ("maximized_vert,maximized_horz",
                              {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"})):
            with self.subTest(grow=grow):
                def state():
                    return set(atoms(self.display, self.app.window, "_NET_WM_STATE"))
                self.display.run("wmctrl", "-i", "-r", self.app.window, "-b", "add," + grow)
                # The window manager answers requests in order: once the window skips the pager,
                # the first has been answered.
                self.display.run("wmctrl", "-i", "-r", self.app.window, "-b", "add,skip_pager")
                wait_until(lambda: "_NET_WM_STATE_SKIP_PAGER" in state(),
                           "the window to skip the pager")
                try:
                    wait_until(lambda: not state() & states and
                               self.app.client_geometry()[1] == self.app.size,
                               "the window to keep its size")
                except AssertionError as error:
                    raise AssertionError(f"{error}: {state()}, the client area "
                                         f"{self.app.client_geometry()}") from None
                self.display.run("wmctrl", "-i", "-r", self.app.window, "-b", "remove,skip_pager")
                wait_until(lambda: "_NET_WM_STATE_SKIP_PAGER" not in state(),
                           "the window to be in the pager again")
        self.display.key("ctrl+a", "5", "Return")
        self.assertEqual(self.app.state(), record(com=5))
        self.close_app()

    def test_the_window_switcher_reaches_the_window(self):
        self.terminal.activate()
        self.display.key("alt+Tab")
        wait_until(self.app.is_active, "Alt+Tab to make the window active")
        self.display.key("ctrl+a", "5", "Return")
        self.assertEqual(self.app.state(), record(com=5))
        self.close_app()


class AloneTest(unittest.TestCase):
    """The program started on a desktop where no other window is open."""

    @classmethod
    def setUpClass(cls):
        cls.session = Session(PPI, wm=WM)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_the_window_starts_active_with_the_keys_in_com(self):
        app = App(self.session, os.environ["MACHPARAM_EXE"])
        self.addCleanup(app.kill)
        self.session.display.key("5", "Return")
        self.assertEqual(app.state(), record(com=5))
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
