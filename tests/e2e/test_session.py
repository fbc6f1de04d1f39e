"""The GTK program inside a desktop session: the session's D-Bus bus going away, another program
taking the primary selection, and what a task bar names the window."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import DEADLINE, SCREEN, App, AppTestCase, Display, Session, record, wait_until

PPI = 96
TITLE = "machparam"
BRIDGE_GONE = f"{TITLE}: the session bus has gone; assistive technology can no longer read the window"


class SessionBus:
    """A dbus-daemon of the test's own, which the test can end while the program runs."""

    def __init__(self, env):
        env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="runtime-", dir=env["HOME"])
        self.env = env
        self.proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                      "--print-address=1"], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        address = self.proc.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _call(self, method, *args):
        return subprocess.run(["dbus-send", "--session", "--print-reply", "--type=method_call",
                               "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus." + method, *args], env=self.env,
                              capture_output=True, text=True, timeout=DEADLINE).stdout

    def connected(self, pid):
        """Whether a process holds a connection to the bus."""
        for name in re.findall(r'string "(:[0-9.]+)"', self._call("ListNames")):
            out = self._call("GetConnectionUnixProcessID", "string:" + name)
            if re.search(rf"uint32 {pid}\b", out):
                return True
        return False

    def end(self):
        self.proc.kill()
        self.proc.wait()


class SessionBusGoneTest(unittest.TestCase):
    """Each row a display and a bus of its own: the bus ends while the window runs."""

    # name, whether the accessibility bridge is on, whether the display ends after the bus,
    # the exit status and standard error.
    CASES = [
        ("without_the_bridge", False, False, 0, []),
        ("with_the_bridge", True, False, 0, [BRIDGE_GONE]),
        ("then_the_display", False, True, 1, [f"{TITLE}: lost the connection to the display"]),
    ]

    def test_the_session_bus_ends(self):
        for name, bridge, display_ends, status, stderr in self.CASES:
            with self.subTest(name):
                self.check(bridge, display_ends, status, stderr)

    def check(self, bridge, display_ends, status, stderr):
        display = Display(PPI)
        self.addCleanup(display.close)
        bus = SessionBus(display.env)
        self.addCleanup(bus.end)
        if bridge:
            display.env.pop("NO_AT_BRIDGE")
        app = App(type("Session", (), {"display": display})(), os.environ["MACHPARAM_EXE"])
        self.addCleanup(app.kill)
        # GTK's input method module holds a connection to the session bus.
        wait_until(lambda: bus.connected(app.proc.pid), "the program on the session bus")
        bus.end()
        # The window answers.
        display.type("7")
        try:
            self.assertEqual(app.field_text(), "7")
        except AssertionError:
            if app.proc.poll() is not None:
                self.fail(f"the program ended with {app.proc.returncode} when the bus went")
            raise
        if display_ends:
            display.xvfb.kill()
            display.xvfb.wait()
            stderr = [stderr[0] + " " + display.env["DISPLAY"]]
            code = app.wait_exit()
        else:
            code = app.close()
        self.assertEqual(code, status)
        self.assertEqual(app.stderr.read().decode().splitlines(), stderr)


class PrimarySelectionTest(AppTestCase):
    """Another client takes the primary selection; the field's own selection stays, and what is
    typed replaces it."""

    def take_primary(self, text):
        proc = subprocess.Popen(["xclip", "-i", "-selection", "primary", "-quiet"],
                                stdin=subprocess.PIPE, env=self.display.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        proc.stdin.write(text)
        proc.stdin.close()
        wait_until(lambda: subprocess.run(["xclip", "-o", "-selection", "primary"],
                                          env=self.display.env, capture_output=True,
                                          timeout=DEADLINE).stdout == text,
                   "xclip to own the primary selection")

    def elsewhere(self):
        """Activates a window of another program; returns it, to be closed."""
        proc = subprocess.Popen(["xmessage", "-name", "elsewhere", "elsewhere"],
                                env=self.display.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        window = wait_until(lambda: self.display.run("xdotool", "search", "--onlyvisible",
                                                     "--classname", "elsewhere",
                                                     check=False).split(), "xmessage")[0]
        self.display.run("xdotool", "windowactivate", "--sync", window)
        wait_until(lambda: not self.app.is_active(), "the window to be inactive")
        return proc

    # name, what selects the text before the primary selection is taken, the keys typed after
    # it, the lines written. Clicking the pole field finishes the port field's edit.
    CASES = [
        ("port_field", [], ["7"], [record(com=7)]),
        ("pole_field", ["click EditPolzahl"], ["8"], [record(com=1), record(pole=8, com=1)]),
        ("part_of_the_text", ["1", "2", "3", "shift+Left"], ["9"], [record(com=129)]),
        ("window_inactive_then_reactivated", ["elsewhere"], ["7"], [record(com=7)]),
    ]

    def setUp(self):
        """Each row starts a program of its own."""

    def test_another_client_takes_the_primary_selection(self):
        for name, before, keys, lines in self.CASES:
            with self.subTest(name):
                self.app = self.start_app()
                try:
                    self.check(before, keys, lines)
                finally:
                    self.app.kill()

    def check(self, before, keys, lines):
        other = None
        for step in before:
            if step.startswith("click "):
                self.app.click_control(step.split()[1])
            elif step == "elsewhere":
                other = self.elsewhere()
            else:
                self.display.key(step)
        self.take_primary(b"hello")
        if other:
            self.app.activate()
        self.display.key(*keys, "Return")
        self.assertEqual([self.app.state() for _ in lines], lines)
        self.assertEqual(self.app.close(), 0)
        self.assertEqual(self.app.stderr.read(), b"")


class TaskBarTest(unittest.TestCase):
    """tint2, as openbox desktops run it, names each window's button by its visible name, else
    its caption, else "Untitled". Its buttons here show text alone, in one look whether active
    or not, at fixed places in the order the windows came."""

    BUTTON = (160, 28)
    CONFIG = f"""
panel_items = T
panel_size = 100% {BUTTON[1]}
panel_position = bottom left horizontal
panel_padding = 0 0 0
taskbar_padding = 0 0 0
taskbar_mode = single_desktop
taskbar_sort_order = none
task_icon = 0
task_text = 1
task_centered = 1
task_maximum_size = {BUTTON[0]} {BUTTON[1]}
task_padding = 2 2 2
task_font = Sans 10
task_font_color = #ffffff 100
task_active_font_color = #ffffff 100
task_background_id = 0
task_active_background_id = 0
mouse_left = none
"""

    @classmethod
    def setUpClass(cls):
        if not shutil.which("tint2"):
            raise unittest.SkipTest("tint2 is not installed")
        cls.session = Session(PPI)
        cls.display = cls.session.display
        config = os.path.join(cls.display.home, "tint2rc")
        with open(config, "w") as f:
            f.write(cls.CONFIG)
        cls.panel = subprocess.Popen(["tint2", "-c", config], env=cls.display.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: cls.display.run("xdotool", "search", "--classname", "tint2",
                                           check=False).split(), "tint2's panel")

    @classmethod
    def tearDownClass(cls):
        cls.panel.kill()
        cls.panel.wait()
        cls.display.close()

    def button(self, index):
        """The pixels of the index-th button, once tint2 has drawn it."""
        return self.display.pixels(index * self.BUTTON[0], SCREEN[1] - self.BUTTON[1],
                                   *self.BUTTON)

    def window_named(self, title):
        proc = subprocess.Popen(["xmessage", "-name", "reference", "-title", title, title],
                                env=self.display.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        return proc

    def test_the_button_is_named_by_the_title_and_the_dialog_adds_none(self):
        # References, one after the other: the title, and the class as lxpanel shows a
        # capitalised one.
        references = []
        for count, title in enumerate((TITLE, "Machparam"), 1):
            references.append(self.window_named(title))
            wait_until(lambda: len(self.display.run("xdotool", "search", "--onlyvisible",
                                                    "--classname", "reference",
                                                    check=False).split()) == count,
                       "the reference window " + title)
        app = App(self.session, os.environ["MACHPARAM_EXE"])
        self.addCleanup(app.kill)
        named, capitalised = self.button(0), self.button(1)
        self.assertNotEqual(named, capitalised)
        # tint2 redraws once it has read the names.
        wait_until(lambda: self.button(2) == named, "the program's button named " + TITLE)
        self.assertEqual(self.display.run("xprop", "-id", app.window, "WM_NAME", "WM_CLASS"),
                         'WM_NAME(STRING) = \nWM_CLASS(STRING) = "machparam", "machparam"\n')
        # A dialog: no button of its own where a task bar lists every window. The references
        # go first, as one has the dialog's title.
        for reference in references:
            reference.kill()
            reference.wait()
        app.click_control("EditPolzahl")
        app.state()
        self.display.key("ctrl+a", "BackSpace", "Return")
        dialog = app.dialog()
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR",
                      self.display.run("xprop", "-id", dialog, "_NET_WM_STATE"))
        self.display.key("Return")
        app.dialog_gone(dialog)
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
