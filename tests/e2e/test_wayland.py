"""The GTK build on Wayland alone: a headless sway of its own, no X display, keys through the
virtual-keyboard protocol (wtype), the clipboard through wl-clipboard, the windows read from
sway's tree.

sway will not run as root, so as root (CI) it runs as a user of its own, made here when
missing; the program and the tools run as the caller and reach the compositor's socket
through its runtime folder. The window's place and kind are not the program's to choose on
Wayland, and the headless seat has no pointer: those checks skip, saying why.
"""

import fcntl
import glob
import json
import os
import pwd
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import DEADLINE, LineReader, Program, record, wait_until
from layout import CLIENT, scaled

F_SETPIPE_SZ = 1031
# The user sway runs as when the tests run as root.
USER = "machparam-wayland"
PPI = 96
CONFIG = """xwayland disable
output HEADLESS-1 resolution 1920x1080
default_border none
default_floating_border none
for_window [app_id="machparam"] floating enable
"""
# wtype gives every run a keyboard of its own whose keymap holds just the keys of that run, in
# the order they come. GTK builds its key bindings (Return on a dialog's default button,
# Shift+Insert in a field) from the first keymap it sees and keeps them, so each run first
# releases the same keys in the same order, which makes every run's keymap the same; a release
# of a key that is not down does nothing.
KEYS = ["Return", "Tab", "Insert", "BackSpace", "Escape", "a", "v", "x", "plus", "minus",
        "period", "comma", "space", "adiaeresis"] + [str(d) for d in range(10)]
KEYMAP = [arg for key in KEYS for arg in ("-p", key)]
# Keys sent before the program has bound the new keyboard and read its keymap are lost, and
# nothing it does shows when that has happened: each run waits this long first (ms).
NEW_KEYBOARD_MS = "200"


class Sway:
    """A headless sway with its own runtime folder, as its own user when we are root."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="machparam-sway-")
        config = os.path.join(self.folder, "config")
        with open(config, "w") as f:
            f.write(CONFIG)
        command = ["sway", "--config", config]
        if os.geteuid() == 0:
            try:
                pwd.getpwnam(USER)
            except KeyError:
                subprocess.run(["useradd", "--system", "--no-create-home", "--shell",
                                "/usr/sbin/nologin", USER], check=True)
            user = pwd.getpwnam(USER)
            for path in (self.folder, config):
                os.chown(path, user.pw_uid, user.pw_gid)
            command = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                       "--clear-groups", "--"] + command
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.folder,
               "XDG_RUNTIME_DIR": self.folder, "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        self.log = open(os.path.join(self.folder, "sway.log"), "w")
        self.proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        try:
            socket, ipc = wait_until(self._sockets, "sway's sockets")
        except AssertionError:
            self.close()
            raise
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND")}
        # No GDK_BACKEND: with no X display, the program falls back to Wayland by itself.
        self.env.update(XDG_RUNTIME_DIR=self.folder, WAYLAND_DISPLAY=socket, SWAYSOCK=ipc,
                        NO_AT_BRIDGE="1", HOME=self.folder)
        wait_until(lambda: self.run("swaymsg", "-t", "get_outputs", check=False), "sway's IPC")

    def _sockets(self):
        if self.proc.poll() is not None:
            raise AssertionError("sway ended: " + open(self.log.name).read()[-2000:])
        sockets = [p for p in glob.glob(os.path.join(self.folder, "wayland-*"))
                   if not p.endswith(".lock")]
        ipc = glob.glob(os.path.join(self.folder, "sway-ipc.*.sock"))
        return (os.path.basename(sockets[0]), ipc[0]) if sockets and ipc else None

    def run(self, *args, check=True):
        result = subprocess.run(list(args), env=self.env, capture_output=True, timeout=DEADLINE,
                                check=False)
        if check and result.returncode != 0:
            raise AssertionError(f"{args} failed: {result.stderr.decode(errors='replace')}")
        return result.stdout if result.returncode == 0 else None

    def windows(self):
        """Every client window in sway's tree: its id, pid, app_id, title, focus and sizes."""
        found = []

        def walk(node):
            if node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.run("swaymsg", "-t", "get_tree")))
        return found

    def keys(self, *args):
        """Types through a virtual keyboard: wtype's arguments (text, -k KEY, -M/-m MOD)."""
        self.run("wtype", *KEYMAP, "-s", NEW_KEYBOARD_MS, *args)

    def set_clipboard(self, data):
        # wl-copy goes on serving the text in the background until the clipboard changes.
        subprocess.run(["wl-copy"], input=data, env=self.env, check=True, timeout=DEADLINE,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: self.clipboard() == data, "wl-copy to own the clipboard")

    def clipboard(self):
        return self.run("wl-paste", "--no-newline", check=False)

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class WaylandApp(Program):
    """One run of the program on the compositor."""

    def __init__(self, sway, exe):
        self.sway = sway
        self.proc = subprocess.Popen([exe], env=sway.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self._records = LineReader(self.proc.stdout)
        self.watch()
        try:
            self.window = wait_until(lambda: self.own_windows()[:1],
                                     "the window to be mapped")[0]
            wait_until(self.is_focused, "the window to have the focus")
        except BaseException:
            self.kill()
            raise

    def own_windows(self):
        return [w for w in self.sway.windows() if w["pid"] == self.proc.pid]

    def is_focused(self, window=None):
        window = window or self.window
        return any(w["id"] == window["id"] and w["focused"] for w in self.sway.windows())

    def focus(self, window):
        self.sway.run("swaymsg", f"[con_id={window['id']}]", "focus")
        wait_until(lambda: self.is_focused(window), "the focus to move")

    def dialog(self):
        """Waits for a second window of the program, a dialog, to have the focus."""
        def find():
            return next((w for w in self.own_windows()
                         if w["id"] != self.window["id"] and w["focused"]), None)
        return wait_until(find, "a dialog with the focus")

    def dialog_gone(self, dialog):
        wait_until(lambda: all(w["id"] != dialog["id"] for w in self.own_windows()),
                   "the dialog to close")
        wait_until(self.is_focused, "the window to have the focus again")

    def field_text(self):
        """The focused field's whole text, read through Ctrl+A and Ctrl+Insert."""
        marker = f"marker-{time.monotonic_ns()}".encode()
        self.sway.set_clipboard(marker)
        self.sway.keys("-M", "ctrl", "a", "-k", "Insert", "-m", "ctrl")
        text = wait_until(lambda: (lambda c: c if c not in (None, marker) else None)(
            self.sway.clipboard()), "the field's text on the clipboard")
        return text.decode("utf-8", "replace")

    def paste(self, data):
        self.sway.set_clipboard(data)
        self.sway.keys("-M", "ctrl", "a", "-m", "ctrl", "-M", "shift", "-k", "Insert",
                       "-m", "shift")

    def state(self):
        return json.loads(self._records.line(
            DEADLINE, f"no state line ({self.why()})",
            f"the program ended without a state line ({self.why()})"))

    def no_state_pending(self):
        return not self._records.pending()

    def close(self):
        """Closes the window as the compositor's close button does; the exit code."""
        self.sway.run("swaymsg", f"[con_id={self.window['id']}]", "kill")
        try:
            code = self.proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end ({self.why()})") from None
        self._ended()
        return code

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._ended()
        # Standard error is closed by the harness's reader of it.
        self.proc.stdout.close()


@unittest.skipUnless(shutil.which("sway") and shutil.which("wtype") and shutil.which("wl-copy"),
                     "sway, wtype and wl-clipboard are not installed")
class WaylandTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sway = Sway()

    @classmethod
    def tearDownClass(cls):
        cls.sway.close()

    def setUp(self):
        self.app = self.start()

    def start(self):
        app = WaylandApp(self.sway, os.environ["MACHPARAM_EXE"])
        self.addCleanup(app.kill)
        return app

    def close_app(self):
        self.assertEqual(self.app.close(), 0)
        self.assertEqual(self.app.stderr.read(), b"")

    def test_runs_on_wayland_alone_with_the_scaled_client_size(self):
        window = self.app.window
        self.assertEqual((window["app_id"], window["shell"]), ("machparam", "xdg_shell"))
        self.assertEqual((window["window_rect"]["width"], window["window_rect"]["height"]),
                         (scaled(CLIENT[0], PPI), scaled(CLIENT[1], PPI)))
        self.close_app()

    def test_focus_starts_in_com_and_tab_keeps_it_there(self):
        self.assertEqual(self.app.field_text(), "1")
        self.sway.keys("-k", "Tab", "-M", "shift", "-k", "Tab", "-m", "shift", "4")
        self.assertEqual(self.app.field_text(), "4")
        self.sway.keys("-k", "Return")
        self.assertEqual(self.app.state(), record(com=4))
        self.close_app()

    def test_keystroke_filter_lets_only_digits_and_backspace_through(self):
        self.sway.keys("-M", "ctrl", "a", "-m", "ctrl", "1a+-.,x 2", "-M", "ctrl", "v",
                       "-m", "ctrl", "ä3", "-k", "BackSpace", "4")
        self.assertEqual(self.app.field_text(), "124")
        self.sway.keys("-k", "Return")
        self.assertEqual(self.app.state(), record(com=124))
        self.close_app()

    def test_a_pasted_text_is_read_as_it_is(self):
        self.app.paste(b"0x10")
        self.sway.keys("-k", "Return")
        self.assertEqual(self.app.state(), record(com=16))
        self.assertEqual(self.app.field_text(), "0x10")
        self.close_app()

    def test_another_program_taking_the_focus_finishes_no_edit(self):
        # The start's selection goes: the field holds 7.
        self.sway.keys("7")
        other = self.start()
        self.assertFalse(self.app.is_focused())
        other.close()
        self.app.focus(self.app.window)
        self.assertTrue(self.app.no_state_pending())
        self.sway.keys("-k", "Return")
        self.assertEqual(self.app.state(), record(com=7))
        self.close_app()

    def test_the_error_report_is_modal(self):
        self.app.paste(b"x y")
        self.sway.keys("-k", "Return")
        dialog = self.app.dialog()
        self.assertEqual(dialog["name"], "machparam")
        # The compositor hands the focus back to the window; the program keeps the keys from
        # its field while the report is open.
        self.app.focus(self.app.window)
        self.sway.keys("5", "-k", "BackSpace", "9")
        self.app.focus(dialog)
        self.sway.keys("-k", "Return")
        self.app.dialog_gone(dialog)
        self.assertTrue(self.app.no_state_pending())
        self.assertEqual(self.app.field_text(), "x y")
        self.sway.keys("-M", "ctrl", "a", "-m", "ctrl", "3", "-k", "Return")
        self.assertEqual(self.app.state(), record(com=3))
        self.close_app()

    def test_abort_in_the_error_report_ends_the_program_with_zero(self):
        self.app.paste(b"%s<b>&_")
        self.sway.keys("-k", "Return")
        self.app.dialog()
        self.sway.keys("-k", "Tab", "-k", "Return")
        self.assertEqual(self.app.proc.wait(timeout=DEADLINE), 0)
        self.assertEqual(self.app.proc.stdout.read(), b"")

    def test_close_exits_with_zero_and_writes_nothing(self):
        self.assertEqual(self.app.close(), 0)
        self.assertEqual(self.app.proc.stdout.read(), b"")

    def test_the_compositor_gone_ends_the_program_after_its_lines(self):
        # A compositor of its own, since this test ends it; the reader reads only then.
        sway = Sway()
        self.addCleanup(sway.close)
        app = WaylandApp(sway, os.environ["MACHPARAM_EXE"])
        self.addCleanup(app.kill)
        fcntl.fcntl(app.proc.stdout.fileno(), F_SETPIPE_SZ, 4096)
        sway.keys(*[arg for _ in range(300) for arg in ("4", "-k", "Return")])
        self.assertEqual(app.field_text(), "4")  # every edit is done
        sway.proc.kill()
        sway.proc.wait()
        lines = app.proc.stdout.read().decode().splitlines()
        self.assertEqual([json.loads(line) for line in lines], [record(com=4)] * 300)
        self.assertEqual(app.proc.wait(timeout=DEADLINE), 1)
        display = sway.env["WAYLAND_DISPLAY"]
        self.assertEqual(app.stderr.read().decode(),
                         f"machparam: lost the connection to the display {display}\n")

    def test_place_and_kind_are_the_compositors(self):
        self.skipTest("Wayland gives a program no say over its window's place and no tool "
                      "window kind; the X11 suites check both")

    def test_pole_field(self):
        self.skipTest("the headless seat has no pointer and the pole field is reached only "
                      "by a click; the X11 suites check it")


if __name__ == "__main__":
    unittest.main()
