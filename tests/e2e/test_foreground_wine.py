"""The Windows build under Wine when another program's window opens in front of it and closes
again: the keyboard comes back to the control that had the focus, with its text selected as it
was, whether the other window is notepad or a second machparam, closed by its close box or by
Alt+F4, with the window alone or with the error report open. In a Wine desktop of its own
(MACHPARAM_WINE_DESKTOP=1) or with Wine's windows managed by openbox, at MACHPARAM_PPI."""

import os
import subprocess
import unittest

from harness import DesktopWineApp, Session, WineApp, end_processes, record, wait_until

IN_DESKTOP = os.environ.get("MACHPARAM_WINE_DESKTOP") == "1"
DESKTOP = (1200, 900)


class OtherWindow:
    """Another program whose window opens in front of machparam's, waited for until it is the
    foreground window with the keyboard."""

    def __init__(self, app, command, window_class):
        self.app = app
        self.window_class = window_class
        self.wine = app.wine
        self.proc = subprocess.Popen(command, env=self.wine.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = wait_until(self._in_front, "the other window to be in front")
        # Ready for the user: a click on its close box before that can go unseen.
        assert self.wine._ask(f"idle {self.window['pid']}")["idle"], "the other program is busy"

    def _in_front(self):
        front = self.wine._ask("foreground")
        if (front["class"] != self.window_class or front["hwnd"] == self.app.hwnd
                or not front["focus"]):
            return None
        # Win32's idea and the X server's agree: the keys go where X sends them.
        x_active = self.app.active_window()
        wanted = self.app.desktop if IN_DESKTOP else str(front["x11"])
        return front if x_active == wanted else None

    def close(self, way):
        if way == "Alt+F4":
            self.app.display.key("alt+F4")
        elif IN_DESKTOP:
            # Where the close box is now: the window may have moved since it came in front.
            x, y = self.wine._ask("foreground")["close"]
            dx, dy = self.app._desktop_origin()
            self.app.display.click(dx + x, dy + y)
        else:
            # The close box of the window manager's frame asks the window to close so.
            self.app.display.run("wmctrl", "-i", "-c", str(self.window["x11"]))
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the other window did not close by {way}") from None

    def kill(self):
        end_processes(self.proc)


class ForegroundTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Alt+F4 reaches Wine, as on Windows, instead of closing the active X window.
        cls.session = Session(int(os.environ.get("MACHPARAM_PPI", "96")),
                              desktop=DESKTOP if IN_DESKTOP else None, programs_keys=("A-F4",))
        cls.addClassCleanup(cls.session.close)
        cls.display = cls.session.display

    def start_app(self):
        kind = DesktopWineApp if IN_DESKTOP else WineApp
        app = kind(self.session, os.environ["MACHPARAM_EXE"])
        self.addCleanup(app.kill)
        return app

    def other_programs(self):
        return (("notepad", ["wine", "notepad"], "Notepad"),
                ("a second machparam", ["wine", os.environ["MACHPARAM_EXE"]], "machparam.Form"))

    def open_and_close_other(self, app, other, way, hwnd, x11, what):
        """Opens the other window, closes it, and waits until the window hwnd (X window x11) is
        in front with the keyboard: Win32's foreground, and the X server's input focus, which
        is where the keys typed next go."""
        other = OtherWindow(app, *other)
        self.addCleanup(other.kill)
        other.close(way)
        wait_until(lambda: self.session.wine._ask("foreground")["hwnd"] == hwnd and
                   self.display.run("xdotool", "getwindowfocus", "-f").strip() == str(x11),
                   what)

    def test_keys_reach_the_field_after_a_window_in_front_closes(self):
        app = self.start_app()
        com = 3
        self.display.key(str(com), "Return")
        self.assertEqual(app.state(), record(com=com))
        for name, *other in self.other_programs():
            for way in ("its close box", "Alt+F4"):
                with self.subTest(other=name, closed_by=way):
                    self.open_and_close_other(app, other, way, app.hwnd, app.form()["x11"],
                                              "the window to have the keyboard again")
                    # Return selected the whole text, and the selection is as it was: the digit
                    # replaces it.
                    com += 1
                    self.display.key(str(com % 10), "Return")
                    self.assertEqual(app.state(), record(com=com % 10))
        self.assertEqual(app.close(), 0)

    def test_the_report_takes_the_keys_after_a_window_in_front_closes(self):
        app = self.start_app()
        for name, *other in self.other_programs():
            for way in ("its close box", "Alt+F4"):
                with self.subTest(other=name, closed_by=way):
                    app.paste("")
                    self.display.key("Return")
                    dialog = app.dialog()
                    report = app._dialog_window()[1]
                    self.open_and_close_other(app, other, way, report["hwnd"], report["x11"],
                                              "the report to have the keyboard again")
                    # OK, the default button, answers the report; the port keeps its value and
                    # the field takes the keys.
                    self.display.key("Return")
                    app.dialog_gone(dialog)
                    self.display.key("ctrl+a", "7", "Return")
                    self.assertEqual(app.state(), record(com=7))
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
