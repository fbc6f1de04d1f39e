"""Failures that end the program: a start that cannot be completed and an error that reaches a
widget set's callback boundary. Each is one line on standard error and exit status 1; the
Windows build, which has no console, shows the same text in a message box titled with the
application title, which the test reads and dismisses."""

import os
import re
import subprocess
import unittest

from harness import BACKEND, DEADLINE, SS_ICON, SS_TYPEMASK, AppTestCase, wait_until

TITLE = "machparam"
# The colour of the application icon's middle, the machine's shaft.
SHAFT = 0xFF1F4E79


class FatalErrorTest(AppTestCase):
    def setUp(self):
        """Each test starts a program of its own, not the one the other suites start."""

    def start(self, exe, *args):
        command = (["wine", exe] if BACKEND == "wine" else [exe]) + list(args)
        env = self.session.wine.env if BACKEND == "wine" else self.display.env
        proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        return proc

    def ended(self, proc, line):
        """The program ends with status 1, its standard error the one line."""
        if BACKEND == "wine":
            self.dismiss_message_box(line)
        try:
            _, stderr = proc.communicate(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end")
        self.assertEqual(proc.returncode, 1)
        # Windows writes its text streams' line ends as CR LF.
        self.assertEqual(stderr.decode().replace("\r\n", "\n"), f"{TITLE}: {line}\n")

    def dismiss_message_box(self, text):
        def message_box():
            foreground, windows = self.session.wine.windows()
            # Once it is filled and in front, where the keys go: a box is shown before its text
            # is set and before it takes the foreground.
            return next((w for w in windows if w["class"] == "#32770" and w["visible"]
                         and w["x11"] and w["hwnd"] == foreground
                         and any(c["text"] and c["class"].lower() == "static"
                                 for c in w["children"])), None)
        box = wait_until(message_box, "the message box")
        wait_until(lambda: self.display.run("xdotool", "getactivewindow", check=False).strip()
                   == str(box["x11"]), "the message box to be active")
        statics = [c for c in box["children"] if c["class"].lower() == "static"]
        buttons = [c for c in box["children"] if c["class"].lower() == "button"]
        self.assertEqual(box["title"], TITLE)
        self.assertEqual([c["text"] for c in statics if c["style"] & SS_TYPEMASK != SS_ICON],
                         [text])
        self.assertTrue(any(c["style"] & SS_TYPEMASK == SS_ICON for c in statics), "an icon")
        self.assertEqual([b["text"] for b in buttons], ["OK"])
        # Enter answers the box, as its user would: it must not stay in the way of the end.
        self.display.key("Return")

    def test_a_system_error_is_named_with_its_code_and_text(self):
        if BACKEND != "wine":
            self.skipTest("GTK: a second start in one program is refused by nothing")
        proc = self.start(os.environ["MACHPARAM_FAULT_EXE"], "--twice")
        # ERROR_CLASS_ALREADY_EXISTS, in Wine's words.
        self.ended(proc, "cannot register the application window class (system error "
                         "code 1410: Class already exists)")

    def test_a_start_without_the_form_description(self):
        if BACKEND != "wine":
            self.skipTest("GTK: the form description is compiled into the program; its failing "
                          "start is the one without a display (test_no_display)")
        proc = self.start(os.environ["MACHPARAM_WITHOUT_FORM_EXE"])
        self.ended(proc, "Form resource TForm1 not found. For resourceless forms CreateNew "
                         "constructor must be used. See the global variable "
                         "RequireDerivedFormResource.")

    def test_an_error_at_the_callback_boundary_ends_the_program(self):
        proc = self.start(os.environ["MACHPARAM_FAULT_EXE"])
        if BACKEND == "wine":
            def form():
                _, windows = self.session.wine.windows()
                return next((str(w["x11"]) for w in windows if w["class"] == "machparam.Form"
                             and w["visible"] and w["x11"]), None)
        else:
            def form():
                out = self.display.run("xdotool", "search", "--onlyvisible", "--class",
                                       TITLE, check=False).split()
                return out[0] if out else None
        window = wait_until(form, "the window")
        self.display.run("wmctrl", "-i", "-c", window)
        self.ended(proc, "unexpected error in an event handler: injected fault")

    def test_an_unreadable_icon_costs_the_window_its_icon_not_its_start(self):
        if BACKEND != "gtk":
            self.skipTest("Wine: the Windows build's icon is an icon group that the resource "
                          "compiler checked; no test program can hand it a broken one")
        proc = self.start(os.environ["MACHPARAM_FAULT_EXE"], "--bad-icon")
        window = wait_until(lambda: (self.display.run(
            "xdotool", "search", "--onlyvisible", "--class", TITLE, check=False).split()
            or [None])[0], "the window")
        # No icon of its own: none, or the one the window manager gives windows without one.
        out = self.display.run("xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON")
        values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
        if values:
            width, height = values[:2]
            self.assertNotEqual(values[2 + height // 2 * width + width // 2], SHAFT)
        self.display.run("wmctrl", "-i", "-c", window)
        _, stderr = proc.communicate(timeout=DEADLINE)
        self.assertEqual(stderr.decode().splitlines(), [
            f"{TITLE}: the application icon is not a readable image; the windows go without it",
            f"{TITLE}: unexpected error in an event handler: injected fault"])


if __name__ == "__main__":
    unittest.main()
