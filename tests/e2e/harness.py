"""Drives the real machparam under its own X server with real keystrokes and clicks.

Every wait here waits for something to happen (a window mapped, a line printed, the
clipboard changing hands) with a deadline; nothing sleeps for a fixed time.
"""

import json
import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest

DEADLINE = 10.0  # seconds; only reached when something is broken

# Places and sizes of the window's controls at the design density of 120 pixels per inch.
DESIGN_PPI = 120
CLIENT = (631, 766)
CONTROLS = {
    "StaticText_Polzahl": (304, 607, 26, 24),
    "EditPolzahl": (352, 606, 68, 25),
    "EditCom": (586, 607, 26, 25),
    "StaticText_COM": (536, 609, 41, 29),
}


def scaled(value, ppi):
    """Nearest integer to value * ppi / 120, halves to even, in integers."""
    q, r = divmod(value * ppi, DESIGN_PPI)
    if 2 * r > DESIGN_PPI or (2 * r == DESIGN_PPI and q % 2):
        q += 1
    return q


def wait_until(condition, what, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        # Yield the processor between probes of an outside process's state.
        time.sleep(0.01)


class Display:
    """An Xvfb server with a window manager, at a given density."""

    def __init__(self, ppi):
        self.ppi = ppi
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset", "-dpi", str(ppi)],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + number)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["GDK_BACKEND"] = "x11"
        self.env["NO_AT_BRIDGE"] = "1"
        subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {ppi}\n", text=True,
                       env=self.env, check=True)
        # Keys for non-ASCII characters, bound for good: xdotool's temporary bindings can be
        # undone before the program reads the key, which then types something else.
        self.run("xmodmap", "-e", "keycode 254 = adiaeresis Adiaeresis",
                 "-e", "keycode 255 = EuroSign")
        self.home = tempfile.mkdtemp(prefix="machparam-e2e-")
        self.env["HOME"] = self.home
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self._wm_ready, "the window manager")

    def _wm_ready(self):
        out = self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)
        return "window id" in out

    def run(self, *args, check=True, input=None):
        result = subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                                input=input, check=False)
        if check and result.returncode != 0:
            raise AssertionError(f"{args} failed: {result.stderr}")
        return result.stdout

    def key(self, *keys):
        self.run("xdotool", "key", "--clearmodifiers", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "20", text)

    def click(self, x, y):
        self.run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def set_clipboard(self, data):
        """Offers data (bytes) on the clipboard; xclip keeps serving it in the background."""
        proc = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-quiet"],
                                stdin=subprocess.PIPE, env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        proc.stdin.write(data)
        proc.stdin.close()
        wait_until(lambda: self.clipboard() == data, "xclip to own the clipboard")
        self._clipboard_proc = proc

    def clipboard(self):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                                capture_output=True, timeout=DEADLINE)
        return result.stdout if result.returncode == 0 else None

    def close(self):
        for proc in (self.wm, self.xvfb):
            proc.terminate()
            try:
                proc.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(self.home, ignore_errors=True)


class App:
    """One run of the program on a Display."""

    def __init__(self, display, command):
        self.display = display
        self.proc = subprocess.Popen(command, env=display.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self._buffer = b""
        self.window = wait_until(self._find_window, "the window to be mapped")
        wait_until(lambda: self.active_window() == self.window, "the window to be active")
        self.origin, self.size = self.client_geometry()

    # What differs between widget sets: where the window is and how it is found.
    def _find_window(self):
        out = self.display.run("xdotool", "search", "--onlyvisible", "--class", "machparam",
                               check=False).split()
        return out[0] if out else None

    def client_geometry(self):
        info = self.display.run("xwininfo", "-id", self.window)
        fields = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return ((int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])),
                (int(fields["Width"]), int(fields["Height"])))

    def active_window(self):
        out = self.display.run("xdotool", "getactivewindow", check=False).strip()
        return out or None

    def control_rect(self, name):
        ppi = self.display.ppi
        left, top, width, height = CONTROLS[name]
        return (scaled(left, ppi), scaled(top, ppi), scaled(width, ppi), scaled(height, ppi))

    def click_control(self, name):
        left, top, width, _ = self.control_rect(name)
        # A text field's height follows its font: aim a few pixels below its top.
        self.display.click(self.origin[0] + left + width // 2, self.origin[1] + top + 6)

    def click_client(self, x, y):
        self.display.click(self.origin[0] + x, self.origin[1] + y)

    def field_text(self):
        """The focused field's whole text, read through Ctrl+A and Ctrl+Insert."""
        marker = f"marker-{time.monotonic_ns()}".encode()
        self.display.set_clipboard(marker)
        self.display.key("ctrl+a", "ctrl+Insert")
        text = wait_until(lambda: (lambda c: c if c not in (None, marker) else None)(
            self.display.clipboard()), "the field's text on the clipboard")
        return text.decode("utf-8", "replace")

    def paste(self, data):
        """Replaces the focused field's text with data through Shift+Insert."""
        if isinstance(data, str):
            data = data.encode()
        if not data:
            self.display.key("ctrl+a", "BackSpace")
            return
        self.display.set_clipboard(data)
        self.display.key("ctrl+a", "shift+Insert")

    def state(self):
        """The next state line the program writes."""
        end = time.monotonic() + DEADLINE
        while b"\n" not in self._buffer:
            remaining = end - time.monotonic()
            if remaining <= 0:
                raise AssertionError("no state line")
            ready, _, _ = select.select([self.proc.stdout], [], [], remaining)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise AssertionError("the program ended without a state line")
                self._buffer += chunk
        line, _, self._buffer = self._buffer.partition(b"\n")
        return json.loads(line)

    def no_state_pending(self):
        """True when the program has written nothing that has not been read."""
        ready, _, _ = select.select([self.proc.stdout], [], [], 0)
        return not ready and b"\n" not in self._buffer

    def dialog(self):
        """Waits for a modal dialog (titled with the application title) and returns its id."""
        def find():
            out = self.display.run("xdotool", "search", "--onlyvisible", "--name",
                                   "^machparam$", check=False).split()
            return next((w for w in out if w != self.window), None)
        dialog = wait_until(find, "a dialog")
        wait_until(lambda: self.active_window() == dialog, "the dialog to be active")
        return dialog

    def dialog_gone(self, dialog):
        wait_until(lambda: self.active_window() == self.window, "the window to be active again")

    def close(self):
        self.display.run("wmctrl", "-i", "-c", self.window)
        return self.wait_exit()

    def wait_exit(self):
        try:
            code = self.proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise AssertionError("the program did not end")
        return code

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class AppTestCase(unittest.TestCase):
    """A Display per class at MACHPARAM_PPI, a fresh program per test."""

    @classmethod
    def setUpClass(cls):
        cls.display = Display(int(os.environ.get("MACHPARAM_PPI", "120")))

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.app = App(self.display, [os.environ["MACHPARAM_EXE"]])
        self.addCleanup(self.app.kill)

    def close_app(self):
        self.assertEqual(self.app.close(), 0)
