"""Drives the real machparam under its own X server with real keystrokes and clicks.

Two backends run the same scenarios: "gtk" runs the Linux build directly, "wine" runs the
Windows build under Wine in a prefix of its own (MACHPARAM_BACKEND selects one).

Every wait here waits for something to happen (a window mapped, a line printed, the
clipboard changing hands) with a deadline; nothing sleeps for a fixed time.
"""

import atexit
import json
import os
import re
import select
import signal
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from layout import CONTROLS, scaled

BACKEND = os.environ.get("MACHPARAM_BACKEND", "gtk")
# Seconds; only reached when something is broken. Wine answers more slowly.
DEADLINE = 30.0 if BACKEND == "wine" else 10.0
# Tall enough for the window at 144 pixels per inch where it is placed; on a smaller screen it
# would be moved up to fit.
SCREEN = (1920, 1440)


def report(text):
    """The error report's text for a port field holding text."""
    return (f'"{text}" is an invalid integer.\n\nPress OK to ignore and risk data corruption.\n'
            "Press Abort to kill the program.")


def record(pole=0, com=0):
    """The state line for these values; the window sets neither speed nor mode."""
    return {"PoleCount": pole, "ComPort": com, "Speed": 0, "Mode": 0, "Frequency": 0}


def _luminance(pixel):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in pixel)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    """WCAG's contrast ratio of two pixels."""
    la, lb = sorted((_luminance(a), _luminance(b)))
    return (lb + 0.05) / (la + 0.05)


# The programs under test that have not been killed or seen to end, so that every failed wait
# says how they are doing.
_running = []


def _programs():
    """What each program under test is doing, for a failure's message: "" when none runs."""
    return "".join(f" ({app.why()})" for app in list(_running))


def wait_until(condition, what, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what + _programs())
        # Yield the processor between probes of an outside process's state.
        time.sleep(0.01)


def end_processes(*procs):
    """Asks each process (None: none) to end, in turn, and kills one that does not."""
    for proc in procs:
        if proc is None:
            continue
        proc.terminate()
        try:
            proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def refusing_server(test):
    """An X server for the test that refuses every client without its cookie: its display
    name, and the cookie file, which a client without XAUTHORITY pointing there lacks."""
    home = tempfile.mkdtemp(prefix="machparam-xauth-")
    test.addCleanup(shutil.rmtree, home, True)
    cookies = os.path.join(home, "Xauthority")
    subprocess.run(["xauth", "-f", cookies, "add", ":0", ".", "0123456789abcdef" * 2],
                   check=True, capture_output=True)
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-auth", cookies,
                             "-nolisten", "tcp"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    test.addCleanup(end_processes, xvfb)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return ":" + number, cookies


class ErrorOutput:
    """A program's standard error, read as it comes: the program never blocks on a full pipe,
    a failure can quote its last lines, and a test can still check all of it."""

    def __init__(self, pipe):
        self._data = bytearray()
        self._taken = 0  # what readline has handed out already
        self._lock = threading.Condition()
        self._thread = threading.Thread(target=self._read, args=(pipe,), daemon=True)
        self._thread.start()

    def _read(self, pipe):
        # The thread owns the pipe: closed elsewhere, its descriptor could be reused and read.
        with pipe:
            while True:
                try:
                    chunk = os.read(pipe.fileno(), 1 << 16)
                except OSError:
                    return
                if not chunk:
                    break
                with self._lock:
                    self._data += chunk
                    self._lock.notify_all()
        with self._lock:
            self._lock.notify_all()

    def readline(self, deadline=DEADLINE):
        """The next line, once it has come whole (b"" once the pipe has closed without one)."""
        end = time.monotonic() + deadline
        with self._lock:
            while b"\n" not in self._data[self._taken:]:
                remaining = end - time.monotonic()
                if not self._thread.is_alive() or remaining <= 0:
                    if self._thread.is_alive():
                        raise AssertionError("no line on standard error" + _programs())
                    return b""
                self._lock.wait(remaining)
            stop = self._data.index(b"\n", self._taken) + 1
            line, self._taken = bytes(self._data[self._taken:stop]), stop
            return line

    def read(self, deadline=DEADLINE):
        """All of it but the lines readline took, once the program (and whatever inherited the
        pipe) has closed it."""
        self._thread.join(deadline)
        if self._thread.is_alive():
            raise AssertionError("standard error was not closed" + _programs())
        return bytes(self._data[self._taken:])

    def last_lines(self, count=10):
        with self._lock:
            text = self._data.decode(errors="replace")
        return text.replace("\r\n", "\n").splitlines()[-count:]


class LineReader:
    """Reads a pipe one line at a time, waiting a bounded time for each line."""

    def __init__(self, pipe):
        self.pipe = pipe
        self.buffer = b""

    def line(self, deadline, silent, ended):
        """The next line; raises AssertionError(silent) at the deadline, (ended) at its end."""
        end = time.monotonic() + deadline
        while b"\n" not in self.buffer:
            remaining = end - time.monotonic()
            ready, _, _ = select.select([self.pipe], [], [], max(remaining, 0))
            if not ready:
                raise AssertionError(silent)
            chunk = os.read(self.pipe.fileno(), 1 << 20)
            if not chunk:
                raise AssertionError(ended)
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line

    def pending(self):
        """True when the pipe holds anything not yet read as a line."""
        ready, _, _ = select.select([self.pipe], [], [], 0)
        return bool(ready) or b"\n" in self.buffer


# The window managers a display can run: openbox by default; IceWM tells its clients which
# window has the focus (_NET_WM_STATE_FOCUSED), so GTK gives the others its inactive look.
WINDOW_MANAGERS = {"openbox": ["openbox", "--sm-disable"], "icewm": ["icewm"],
                   "mutter": ["mutter", "--x11", "--replace", "--sm-disable"],
                   "xfwm4": ["xfwm4", "--replace"], "kwin_x11": ["kwin_x11", "--replace"]}
# Those that reach their settings over the session's D-Bus (GNOME's and xfconf's services),
# which the display then gives them, its own.
WINDOW_MANAGERS_ON_THE_BUS = {"mutter", "xfwm4", "kwin_x11"}


class Display:
    """An Xvfb server with a window manager, at a given density."""

    def __init__(self, ppi, accessible=False, wm="openbox", xsettings=None, screen=SCREEN,
                 programs_keys=()):
        """accessible: leave GTK's accessibility bridge on, for tests that read the program's
        texts through AT-SPI, in a D-Bus session of the display's own.
        xsettings: desktop settings served through XSETTINGS (xsettingsd), as a desktop does,
        e.g. {"Gtk/FontName": "Sans 16"}.
        programs_keys: openbox's key bindings it leaves to the programs (e.g. "A-F4", which it
        would take to close the active X window, a Wine desktop's whole one included)."""
        self.programs_keys = programs_keys
        self.ppi = ppi
        self.xsettings = self.bus = self.wm = self.xvfb = self.home = None
        # Where the program under test has a clipboard of its own (Wine's), the tests' texts
        # go there instead of to the X clipboard.
        self.clipboard_owner = None
        try:
            self._start(ppi, accessible, wm, xsettings, screen)
        except BaseException:
            # A display that failed to start leaves no server behind.
            self.close()
            raise

    def _start(self, ppi, accessible, wm, xsettings, screen):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{screen[0]}x{screen[1]}x24",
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
        if not accessible:
            self.env["NO_AT_BRIDGE"] = "1"
        subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {ppi}\n", text=True,
                       env=self.env, check=True)
        # Keys for non-ASCII characters, bound for good: xdotool's temporary bindings can be
        # undone before the program reads the key, which then types something else.
        self.run("xmodmap", "-e", "keycode 254 = adiaeresis Adiaeresis",
                 "-e", "keycode 255 = EuroSign")
        # The server's first key from XTEST tells every client the keyboard map changed, and a
        # window manager then drops its key grabs and makes them again: a binding of its own
        # pressed meanwhile (openbox's Alt+Space) never reaches it. Pressed before the window
        # manager starts, that change reaches none; xdotool returns once the server has taken
        # the key.
        self.run("xdotool", "key", "Shift_L")
        self.home = tempfile.mkdtemp(prefix="machparam-e2e-")
        self.env["HOME"] = self.home
        if xsettings:
            self._serve_xsettings(xsettings)
        if accessible or wm in WINDOW_MANAGERS_ON_THE_BUS:
            self._start_bus()
        if wm == "openbox" and self.programs_keys:
            self._openbox_without(self.programs_keys)
        self.wm = subprocess.Popen(WINDOW_MANAGERS[wm], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self._wm_ready, "the window manager")

    def _start_bus(self):
        """A D-Bus session for the program and this process, from which AT-SPI's bus is
        started on demand: its socket lives in a runtime directory of our own, so suites side
        by side do not share one."""
        env = self.env
        env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="runtime-", dir=self.home)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                    text=True)
        address = self.bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        # The AT-SPI client library finds the bus from these when it is first used.
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            os.environ[name] = env[name]

    def _write_xsettings(self, settings):
        config = os.path.join(self.home, "xsettingsd.conf")
        with open(config, "w") as f:
            for name, value in settings.items():
                f.write(f'{name} "{value}"\n' if isinstance(value, str) else f"{name} {value}\n")
        return config

    def change_xsettings(self, settings):
        """Serves other desktop settings while programs run, as a desktop's settings panel
        changes them."""
        self._write_xsettings(settings)
        self.xsettings.send_signal(signal.SIGHUP)

    def _serve_xsettings(self, settings):
        config = self._write_xsettings(settings)
        self.xsettings = subprocess.Popen(["xsettingsd", "-c", config], env=self.env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        log = LineReader(self.xsettings.stderr)
        while b"Took ownership" not in log.line(DEADLINE, "xsettingsd did not start",
                                               "xsettingsd ended"):
            pass

    def _openbox_without(self, keys):
        """The system's openbox configuration, in the display's home, without these bindings."""
        with open("/etc/xdg/openbox/rc.xml") as f:
            config = f.read()
        for key in keys:
            config, found = re.subn(r'<keybind key="' + re.escape(key) + r'">.*?</keybind>', "",
                                    config, flags=re.S)
            assert found, f"openbox has no binding for {key}"
        os.makedirs(os.path.join(self.home, ".config", "openbox"))
        with open(os.path.join(self.home, ".config", "openbox", "rc.xml"), "w") as f:
            f.write(config)

    def _wm_ready(self):
        out = self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)
        return "window id" in out

    def run(self, *args, check=True, input=None):
        result = subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                                input=input, check=False)
        if check and result.returncode != 0:
            raise AssertionError(f"{args} failed: {result.stderr}{_programs()}")
        return result.stdout

    def top_level_windows(self):
        """The viewable top-level X windows, menus (override-redirect windows) among them."""
        return set(self.run("xdotool", "search", "--onlyvisible", "--maxdepth", "1", "",
                            check=False).split())

    def key(self, *keys):
        self.run("xdotool", "key", "--clearmodifiers", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "20", text)

    def move(self, x, y):
        # mousemove --sync waits for the pointer to move, which it never does when it is
        # there already.
        here = self.run("xdotool", "getmouselocation", "--shell")
        if f"X={x}\nY={y}\n" not in here:
            self.run("xdotool", "mousemove", "--sync", str(x), str(y))

    def click(self, x, y, button=1):
        self.move(x, y)
        self.run("xdotool", "click", str(button))

    def set_clipboard(self, data):
        """Offers data (bytes) on the clipboard; xclip keeps serving it in the background."""
        if self.clipboard_owner:
            self.clipboard_owner.set_clipboard(data)
            return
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

    def pixels(self, x, y, width, height):
        """The screen's pixels in a rectangle, as rows of (r, g, b)."""
        data = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                               "+repage", "-depth", "8", "rgb:-"], env=self.env,
                              capture_output=True, check=True).stdout
        assert len(data) == width * height * 3, "a screenshot of the wrong size"
        return [[tuple(data[(row * width + col) * 3:(row * width + col) * 3 + 3])
                 for col in range(width)] for row in range(height)]

    def close(self):
        end_processes(self.xsettings, self.bus, self.wm, self.xvfb)
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)


class Terminal:
    """An xterm on the display, active and just typed into, as the terminal a user starts the
    program from: a window manager that keeps the focus with the window the user last worked
    in would keep it here."""

    def __init__(self, display):
        self.display = display
        self.proc = subprocess.Popen(["xterm", "-fa", "Monospace", "-title", "terminal", "-e",
                                      "sh"], env=display.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.window = wait_until(self._find_window, "the terminal to be mapped")

    def _find_window(self):
        out = self.display.run("xdotool", "search", "--onlyvisible", "--pid",
                               str(self.proc.pid), check=False).split()
        return out[0] if out else None

    def is_active(self):
        return self.display.run("xdotool", "getactivewindow", check=False).strip() == self.window

    def activate(self):
        """Makes the terminal the active window and types a command into it (one that does
        nothing), the last thing the user did before the program starts."""
        self.display.run("xdotool", "windowactivate", self.window)
        wait_until(self.is_active, "the terminal to be active")
        self.display.type(":\n")

    def close(self):
        self.proc.kill()
        self.proc.wait()


class Wine:
    """A Wine prefix of our own at the display's density, with a warm wineserver and a probe
    that reads the program's windows through Win32."""

    def __init__(self, display, prefix, probe, desktop=None):
        """desktop: the size of a Wine desktop of the explorer's own, with its taskbar, in
        which every program of the prefix runs (as under explorer /desktop=shell,SIZE; made
        the prefix's default so that the program keeps its standard output)."""
        self.display = display
        self.prefix = prefix
        self.env = dict(display.env, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
                        # Keeps wineboot from offering to install Mono and Gecko.
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        if os.path.isdir(prefix):
            # Left by a run that was cut off: its persistent server would stay for good.
            self._end_server()
        os.makedirs(prefix)
        self.probe = None
        try:
            self._start(probe, desktop)
        except BaseException:
            # A prefix that failed to start leaves no persistent server behind.
            if self.probe:
                self.probe.kill()
                self.probe.wait()
            self._end_server()
            raise

    def _start(self, probe, desktop):
        display = self.display
        # A persistent server keeps the prefix's own processes warm between runs.
        self._wine(["wineserver", "-p"])
        self._wine(["wineboot", "-i"])
        self._wine(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                    "/t", "REG_DWORD", "/d", str(display.ppi), "/f"])
        if desktop:
            # The desktop named "shell" is the one with a start button and a taskbar.
            self._wine(["wine", "reg", "add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop",
                        "/d", "shell", "/f"])
            self._wine(["wine", "reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v",
                        "shell", "/d", "{}x{}".format(*desktop), "/f"])
        self.probe = subprocess.Popen(["wine", probe], env=self.env, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._answers = LineReader(self.probe.stdout)

    def _end_server(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        shutil.rmtree(self.prefix, ignore_errors=True)

    def _wine(self, command):
        # Wine's helper processes outlive the command that starts them and inherit its
        # output, so that output goes to a file, never to a pipe we would wait on.
        with tempfile.TemporaryFile() as log:
            result = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=log, timeout=300)
            if result.returncode != 0:
                log.seek(0)
                raise RuntimeError(f"{command} failed: {log.read().decode(errors='replace')}")

    def windows(self):
        """The foreground window and the program's top-level windows."""
        state = self._ask("state")
        return state["foreground"], state["windows"]

    def clipboard_sequence(self):
        """The clipboard's sequence number once no program holds the clipboard open."""
        def settled():
            answer = self._ask("clipboard")
            return None if answer["open"] else answer["sequence"]
        return wait_until(settled, "the clipboard to be closed")

    def set_clipboard(self, data):
        # Straight onto Win32's clipboard, where a Windows program pastes from; Wine's bridge
        # from the X clipboard takes it over in the background, and a paste that comes first
        # can block on the bridge.
        data.decode("utf-8")  # Win32's clipboard holds text, never bytes that are not UTF-8
        wait_until(lambda: self._ask("write " + data.hex())["written"],
                   "the clipboard to be free")

    def taskbar(self):
        """The taskbar's buttons: the window each stands for and its place on the desktop."""
        return self._ask("taskbar")["buttons"]

    def read_clipboard(self):
        return self._ask("read")["text"]

    def key_down(self, virtual_key):
        """Whether Wine holds the virtual key down, as the input last given to a program has
        it."""
        return self._ask(f"key {virtual_key}")["down"]

    def default_action(self, hwnd):
        """Carries out a control's default action through MSAA; returns the HRESULT."""
        return self._ask(f"do {hwnd}")["result"]

    def set_colors(self, face, text, window, window_text):
        """Gives the dialog face, its text, the window and its text these system colours
        (0xRRGGBB), as a theme does; returns those they had."""
        return self._ask(f"colors {face} {text} {window} {window_text}")["colors"]

    def resources(self):
        """The program's kernel handles, GDI and USER objects (None where Wine does not count
        them)."""
        return self._ask("resources")

    def _ask(self, command):
        self.probe.stdin.write(command.encode() + b"\n")
        self.probe.stdin.flush()
        return json.loads(self._answers.line(DEADLINE, "the probe did not answer",
                                             "the probe ended"))

    def close(self):
        if self.probe:
            self.probe.kill()
            self.probe.wait()
        self._wine(["wineserver", "-k"])
        # A prefix is most of a gigabyte; the next run makes a fresh one anyway.
        shutil.rmtree(self.prefix, ignore_errors=True)


class Session:
    """A display and, for the Wine backend, a Wine prefix on it; one per density per run."""

    _open = {}

    def __init__(self, ppi, accessible=False, desktop=None, **display):
        """desktop: for the Wine backend, the size of an explorer desktop with a taskbar, set
        as the default of the suite's prefix (MACHPARAM_WINEPREFIX, which no other suite
        shares). display: the Display's window manager and XSETTINGS, where not the plain
        ones."""
        self.display = Display(ppi, accessible, **display)
        self.wine = None
        if BACKEND == "wine":
            try:
                self.wine = Wine(self.display, os.environ["MACHPARAM_WINEPREFIX"],
                                 os.environ["MACHPARAM_PROBE"], desktop)
                self.display.clipboard_owner = self.wine
            except BaseException:
                self.display.close()
                raise

    def close(self):
        if self.wine:
            self.wine.close()
        self.display.close()

    @classmethod
    def get(cls, ppi):
        if ppi not in cls._open:
            try:
                # GTK's dialogs and controls are read through AT-SPI.
                cls._open[ppi] = Session(ppi, accessible=BACKEND == "gtk")
            except Exception as error:
                # Every later class fails at once instead of trying again.
                cls._open[ppi] = error
        if isinstance(cls._open[ppi], Exception):
            raise cls._open[ppi]
        return cls._open[ppi]

    @classmethod
    def close_all(cls):
        for session in cls._open.values():
            if not isinstance(session, Exception):
                session.close()
        cls._open.clear()


atexit.register(Session.close_all)


def accessible():
    """The AT-SPI reader: imported on first use, since only the system's python3 has its
    bindings and only the GTK backend needs them."""
    import accessible as module
    return module


# The window manager hints GTK sets for the window (Motif's _MOTIF_WM_HINTS): which of its
# fields hold, the functions (all, resize, move, minimize, maximize, close: 6 bits) and the
# decorations (all, border, resize handles, title, menu, minimize, maximize).
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 1, 2
MWM_FUNC_MOVE, MWM_FUNC_CLOSE, MWM_FUNCTIONS = 4, 32, 0x3F
MWM_DECOR_TITLE, MWM_DECOR_MENU = 8, 16
# All but the border and the resize handles, which say nothing of the caption bar.
MWM_DECORATIONS = 0x79


class Program:
    """A program under test (self.proc) that every failure describes while it runs."""

    def watch(self):
        """Reads the program's standard error, if it is a pipe, from now on."""
        self.stderr = ErrorOutput(self.proc.stderr) if self.proc.stderr else None
        _running.append(self)

    def why(self):
        """How the program is doing, for a failure's message: whether it runs or its exit
        status, and the last lines of its standard error."""
        code = self.proc.poll()
        said = "the program still runs" if code is None else f"the program exited with {code}"
        if self.stderr:
            lines = self.stderr.last_lines()
            said += ("; its standard error ends: " + json.dumps(lines, ensure_ascii=False)
                     if lines else "; its standard error is empty")
        return said

    def _ended(self):
        if self in _running:
            _running.remove(self)


class App(Program):
    """One run of the program on a Display (the GTK build)."""

    def __init__(self, session, exe, with_stdout=True, deadline=DEADLINE, popen=None):
        """deadline: how long to wait for anything the program does (longer under valgrind).
        popen: starts the program from its command and environment, with standard streams of
        the test's choosing."""
        self.display = session.display
        self.deadline = deadline
        command = self._command(session, exe)
        env = self._env(session)
        if popen:
            self.proc = popen(command, env)
        elif with_stdout:
            self.proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE)
        else:
            # Started the way a desktop starts it: no standard output at all.
            self.proc = subprocess.Popen(["sh", "-c", 'exec "$@" >&-', "sh", *command], env=env,
                                         stderr=subprocess.PIPE)
        self._records = LineReader(self.proc.stdout)
        self.watch()
        try:
            self.window = wait_until(self._mapped, "the window to be mapped", deadline)
            wait_until(self.is_active, "the window to be active", deadline)
            self.origin, self.size = self.client_geometry()
        except BaseException:
            # A start that failed leaves no program behind for the next test to find.
            self.kill()
            raise

    # What differs between backends: how the program runs and how its windows are read.
    def _command(self, session, exe):
        return [exe]

    def _env(self, session):
        return session.display.env

    def _find_window(self):
        # This run's own: a window of an earlier run may still be mapped, the X server not yet
        # having seen that its connection closed when the process was reaped.
        out = self.display.run("xdotool", "search", "--all", "--onlyvisible", "--pid",
                               str(self.proc.pid), "--class", "machparam", check=False).split()
        return out[0] if out else None

    def _mapped(self):
        window = self._find_window()
        if not window and self.proc.poll() is not None:
            # Said at once: waiting on for a window would only hide why there is none.
            raise AssertionError("the program ended before its window was mapped" + _programs())
        return window

    def client_geometry(self):
        return self.x_geometry(self.window)

    def x_geometry(self, window):
        """Where an X window stands on the screen and its size, as the X server has it."""
        info = self.display.run("xwininfo", "-id", window)
        fields = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return ((int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])),
                (int(fields["Width"]), int(fields["Height"])))

    def window_icon(self, window=None):
        """The icon window lists and task bars show for the window (_NET_WM_ICON), or for
        another X window of the program: its width, height and ARGB pixels row by row; None
        when it has none."""
        out = self.display.run("xprop", "-id", window or self.window, "-notype", "32c",
                               "_NET_WM_ICON")
        values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
        return (values[0], values[1], values[2:]) if len(values) >= 2 else None

    def window_kind(self):
        """Whether the window is a tool window, its caption, whether it can be resized. Here
        a tool window is a normal window to the window manager (one it gives the focus and a
        task bar entry), its tool window's frame asked for through the hints caption_bar
        reads."""
        out = self.display.run("xprop", "-id", self.window, "_NET_WM_WINDOW_TYPE", "WM_NAME",
                               "WM_NORMAL_HINTS")
        caption = re.search(r'^WM_NAME\(\w+\) = "?(.*?)"?$', out, re.MULTILINE)
        smallest = re.search(r"minimum size: (\d+) by (\d+)", out)
        largest = re.search(r"maximum size: (\d+) by (\d+)", out)
        # The functions and decorations the window asks its window manager for.
        hints = self.display.run("xprop", "-id", self.window, "-notype", "_MOTIF_WM_HINTS")
        values = [int(v, 0) for v in re.findall(r"0x[0-9a-fA-F]+|\d+", hints.partition("=")[2])]
        flags, functions, decorations = (values + [0, 0, 0])[:3]
        return {"tool": "_NET_WM_WINDOW_TYPE_NORMAL" in out,
                "caption": caption.group(1) if caption else None,
                "resizable": not (smallest and largest and
                                  smallest.groups() == largest.groups()),
                # The caption bar holds the close button and the window menu only.
                "caption_bar": (flags & MWM_HINTS_FUNCTIONS and flags & MWM_HINTS_DECORATIONS
                                and functions & MWM_FUNCTIONS == MWM_FUNC_CLOSE | MWM_FUNC_MOVE
                                and decorations & MWM_DECORATIONS == MWM_DECOR_TITLE |
                                MWM_DECOR_MENU) != 0}

    def taskbar_entry(self):
        """The window that stands for the program in the taskbar, where it is not the form
        itself: its title and whether it owns the form."""
        raise unittest.SkipTest("GTK: the form itself stands in the taskbar; there is no "
                                "window of its own to read")

    def control_places(self):
        """Each control's left, top and width in the client area, as a screen reader finds
        them (AT-SPI, in window coordinates)."""
        return accessible().control_places(self.proc.pid)

    def dialog_contents(self, dialog):
        """The open dialog's title, text, buttons (with "&" before the mnemonic), default
        button and icon. GTK's label gives AT-SPI the text as it shows it: markup or
        mnemonics in it would have been taken out, so the text read back is the literal
        check."""
        found = wait_until(lambda: accessible().dialog_details(self.proc.pid),
                           "the dialog on the accessibility bus", self.deadline)
        return {"title": self.x_title(dialog), "text": "\n".join(found["labels"]),
                "literal": True, "buttons": found["buttons"], "default": found["default"],
                "icon": found["icon"]}

    def x_title(self, window):
        out = self.display.run("xprop", "-id", window, "-notype", "WM_NAME")
        title = re.search(r'^WM_NAME = "(.*)"$', out, re.MULTILINE)
        return title.group(1) if title else None

    def active_window(self):
        out = self.display.run("xdotool", "getactivewindow", check=False).strip()
        return out or None

    def is_active(self):
        return self.active_window() == self.window

    def activate(self):
        self.display.run("xdotool", "windowactivate", "--sync", self.window)
        wait_until(self.is_active, "the window to be active")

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

    def state(self, deadline=None):
        """The next state line the program writes."""
        return json.loads(self._records.line(
            deadline or self.deadline, f"no state line ({self.why()})",
            f"the program ended without a state line ({self.why()})"))

    def no_state_pending(self):
        """True when the program has written nothing that has not been read."""
        return not self._records.pending()

    def dialog(self):
        """Waits for a modal dialog (titled with the application title) and returns its id."""
        def find():
            out = self.display.run("xdotool", "search", "--onlyvisible", "--name",
                                   "^machparam$", check=False).split()
            return next((w for w in out if w != self.window), None)
        dialog = wait_until(find, "a dialog", self.deadline)
        wait_until(lambda: self.active_window() == dialog, "the dialog to be active",
                   self.deadline)
        return dialog

    def dialog_gone(self, dialog):
        wait_until(self.is_active, "the window to be active again", self.deadline)

    def work_area(self):
        """The screen's work area as the window manager has it: left, top, right, bottom; the
        whole screen where it says none (kwin_x11)."""
        out = self.display.run("xprop", "-root", "_NET_WORKAREA")
        values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])][:4]
        if not values:
            root = re.search(r"Window id: (0x[0-9a-f]+)", self.display.run("xwininfo", "-root"))
            values = [0, 0, *self.x_geometry(root.group(1))[1]]
        x, y, width, height = values
        return x, y, x + width, y + height

    def dialog_frame(self, dialog):
        """The dialog's place and size on the screen with its window manager's frame."""
        (x, y), (width, height) = self.x_geometry(dialog)
        out = self.display.run("xprop", "-id", dialog, "_NET_FRAME_EXTENTS")
        left, right, top, bottom = ([int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
                                    + [0] * 4)[:4]
        return x - left, y - top, width + left + right, height + top + bottom

    def dialog_buttons(self, dialog):
        """The open dialog's buttons: each one's name and place on the screen (AT-SPI)."""
        contents = wait_until(lambda: accessible().dialog_contents(self.proc.pid),
                              "the dialog on the accessibility bus", self.deadline)
        return contents[1]

    # Another program destroys a window of ours: xdotool windowclose calls XDestroyWindow.
    def window_to_destroy(self):
        return self.window

    def dialog_to_destroy(self, dialog):
        return dialog

    def destroy_from_outside(self, window):
        self.display.run("xdotool", "windowclose", window)

    def answer_orphaned_dialog(self, dialog, keys):
        """Answers a dialog whose window was destroyed under it: GTK keeps it open."""
        self.display.run("xdotool", "windowactivate", "--sync", dialog)
        self.display.key(*keys)

    def close(self):
        self.display.run("wmctrl", "-i", "-c", self.window)
        return self.wait_exit()

    def wait_exit(self):
        try:
            code = self.proc.wait(timeout=self.deadline)
        except subprocess.TimeoutExpired:
            why = self.why()
            self.kill()
            raise AssertionError(f"the program did not end ({why})") from None
        self._ended()
        return code

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._ended()



# Win32 styles the Wine backend reads.
WS_CAPTION = 0x00C00000
WS_SYSMENU = 0x00080000
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000
WS_EX_TOOLWINDOW = 0x00000080
SS_TYPEMASK = 0x1F
SS_ICON = 0x03
SS_NOPREFIX = 0x80
BS_TYPEMASK = 0x0F
BS_DEFPUSHBUTTON = 0x01


class WineApp(App):
    """One run of the Windows build under Wine; its windows are read through the probe."""

    def __init__(self, session, exe, with_stdout=True, deadline=DEADLINE, popen=None):
        self.wine = session.wine
        self.hwnd = None
        super().__init__(session, exe, with_stdout, deadline, popen)

    def _command(self, session, exe):
        return ["wine", exe]

    def _env(self, session):
        return session.wine.env

    def _top_level(self, window_class):
        foreground, windows = self.wine.windows()
        return foreground, [w for w in windows if w["class"] == window_class and w["visible"]]

    def form(self):
        _, forms = self._top_level("machparam.Form")
        return next((f for f in forms if f["hwnd"] == self.hwnd), None)

    def application_window(self):
        _, windows = self._top_level("machparam.Application")
        return windows[0] if windows else None

    def _find_window(self):
        _, forms = self._top_level("machparam.Form")
        if not forms or not forms[0]["x11"]:
            return None
        self.hwnd = forms[0]["hwnd"]
        return str(forms[0]["x11"])

    def why(self):
        try:
            _, windows = self.wine.windows()
        except (AssertionError, OSError, ValueError) as error:
            return super().why() + f"; its windows unknown: {error}"
        return super().why() + "; its windows: " + json.dumps(
            [{k: w[k] for k in ("class", "title", "visible", "x11")} for w in windows])

    def is_active(self):
        # The X server's idea and Win32's must agree: keys go where X sends them.
        foreground, _ = self.wine.windows()
        return foreground == self.hwnd and self.active_window() == self.window

    def field_text(self):
        marker = f"marker-{time.monotonic_ns()}"
        self.display.set_clipboard(marker.encode())
        before = self.wine.clipboard_sequence()
        self.display.key("ctrl+a", "ctrl+Insert")
        # Read only once the copy is done: opening the clipboard while the program wants to
        # copy would make its copy fail.
        wait_until(lambda: self.wine.clipboard_sequence() != before, "the copy")
        return wait_until(lambda: (lambda t: t if t not in (None, marker) else None)(
            self.wine.read_clipboard()), "the field's text on the clipboard")

    def client_geometry(self):
        x, y, width, height = self.form()["client"]
        return (x, y), (width, height)

    def window_kind(self):
        form = self.form()
        return {"tool": bool(form["exstyle"] & WS_EX_TOOLWINDOW), "caption": form["title"],
                "resizable": bool(form["style"] & WS_THICKFRAME),
                # The caption bar holds the close button and the window menu only.
                "caption_bar": form["style"] & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                                                WS_MAXIMIZEBOX) == WS_CAPTION | WS_SYSMENU}

    def taskbar_entry(self):
        entry = self.application_window()
        x, y, width, height = entry["frame"]
        return {"title": entry["title"], "owns_form": self.form()["owner"] == entry["hwnd"],
                "seen": width > 0 and height > 0}

    def control_places(self):
        # At start-up the children are told apart by their texts.
        names = {"X1:": "StaticText_Polzahl", "2": "EditPolzahl", "1": "EditCom",
                 "COM:": "StaticText_COM"}
        return {names[c["text"]]: tuple(c["rect"][:3]) for c in self.form()["children"]}

    def _dialog_window(self):
        foreground, dialogs = self._top_level("#32770")
        return foreground, next((d for d in dialogs if d["x11"]), None)

    def dialog(self):
        found = wait_until(lambda: self._dialog_window()[1], "a dialog")
        dialog = str(found["x11"])
        wait_until(lambda: self._dialog_window()[0] == found["hwnd"] and
                   self.active_window() == dialog, "the dialog to be active")
        return dialog

    def dialog_contents(self, dialog):
        _, found = self._dialog_window()
        assert found and str(found["x11"]) == dialog, "the dialog is gone"
        statics = [c for c in found["children"] if c["class"].lower() == "static"]
        buttons = [c for c in found["children"] if c["class"].lower() == "button"]
        texts = [c for c in statics if c["style"] & SS_TYPEMASK != SS_ICON]
        return {
            "title": found["title"],
            "text": "".join(c["text"] for c in texts).replace("\r\n", "\n"),
            "literal": all(c["style"] & SS_NOPREFIX for c in texts),
            "buttons": [b["text"] for b in buttons],
            "default": [i for i, b in enumerate(buttons)
                        if b["style"] & BS_TYPEMASK == BS_DEFPUSHBUTTON],
            "icon": any(c["style"] & SS_TYPEMASK == SS_ICON for c in statics),
        }

    def dialog_buttons(self, dialog):
        """The open dialog's buttons: each one's text and place on the screen."""
        _, found = self._dialog_window()
        assert found and str(found["x11"]) == dialog, "the dialog is gone"
        x, y = found["client"][:2]
        return [(c["text"], (x + c["rect"][0], y + c["rect"][1], c["rect"][2], c["rect"][3]))
                for c in found["children"] if c["class"].lower() == "button"]

    def dialog_gone(self, dialog):
        wait_until(lambda: self._dialog_window()[1] is None, "the dialog to close")
        super().dialog_gone(dialog)

    def work_area(self):
        return tuple(self.wine._ask("workarea")["workarea"])

    def dialog_frame(self, dialog):
        _, found = self._dialog_window()
        assert found and str(found["x11"]) == dialog, "the dialog is gone"
        return tuple(found["frame"])

    # Windows (and Wine) refuse DestroyWindow from another process: the probe sends the window
    # a WM_DESTROY it did not ask for.
    def window_to_destroy(self):
        return self.hwnd

    def dialog_to_destroy(self, dialog):
        _, found = self._dialog_window()
        assert found and str(found["x11"]) == dialog, "the dialog is gone"
        return found["hwnd"]

    def destroy_from_outside(self, window):
        answer = self.wine._ask(f"destroy {window}")
        assert answer["destroyed"], f"WM_DESTROY not sent: {answer}"

    def answer_orphaned_dialog(self, dialog, keys):
        """A WM_DESTROY alone leaves the window's owned windows: the dialog is still active."""
        self.display.key(*keys)


class DesktopWineApp(WineApp):
    """One run of the Windows build in a Wine desktop with a taskbar. The desktop is one X
    window: the program's windows are read and placed through Win32 alone, keys go to the
    desktop window, which passes them to the active Win32 window."""

    def __init__(self, session, exe, with_stdout=True):
        self.desktop = None
        super().__init__(session, exe, with_stdout)

    def _find_window(self):
        if not self.desktop:
            out = self.display.run("xdotool", "search", "--onlyvisible", "--name",
                                   "Wine desktop$", check=False).split()
            if not out:
                return None
            self.desktop = out[0]
            self.display.run("xdotool", "windowactivate", "--sync", self.desktop)
        return super()._find_window()

    def _desktop_origin(self):
        return self.x_geometry(self.desktop)[0]

    def is_active(self):
        foreground, _ = self.wine.windows()
        return foreground == self.hwnd and self.active_window() == self.desktop

    def client_geometry(self):
        (x, y), size = super().client_geometry()
        dx, dy = self._desktop_origin()
        return (dx + x, dy + y), size

    def dialog(self):
        found = wait_until(lambda: self._dialog_window()[1], "a dialog")
        wait_until(lambda: self._dialog_window()[0] == found["hwnd"], "the dialog to be active")
        return str(found["x11"])

    def shown(self):
        """Whether the window is on the screen (not hidden with the application)."""
        return self.form() is not None

    def minimised(self):
        """Whether the application is minimised: its window hidden, its entry iconic."""
        return not self.shown() and self.application_window()["iconic"]

    def menu_open(self):
        """Whether a popup menu is open (the taskbar button's, the window menu)."""
        _, windows = self.wine.windows()
        return any(w["class"] == "#32768" and w["visible"] for w in windows)

    def foreground_after(self, seconds):
        """The foreground window once the given time has passed: for what a click does in
        another process (the taskbar's), which sends nothing to wait for."""
        end = time.monotonic() + seconds
        foreground = None
        while time.monotonic() < end:
            foreground, _ = self.wine.windows()
        return foreground

    def click_taskbar_button(self, mouse_button=1):
        """Clicks the application's button on the taskbar (button 3: opens its menu)."""
        entry = self.application_window()["hwnd"]
        button = next(b for b in self.wine.taskbar() if b["window"] == entry and b["rect"][2])
        x, y, width, height = button["rect"]
        dx, dy = self._desktop_origin()
        # Each click a little way from the last, which would otherwise make a double click.
        self._clicks = getattr(self, "_clicks", 0) + 1
        self.display.click(dx + x + width // 2 + (self._clicks % 2) * 20, dy + y + height // 2,
                           mouse_button)

    def close(self):
        # The form's X window lies inside the desktop's: closed as a user would, by Alt+F4.
        wait_until(self.is_active, "the window to be active")
        self.display.key("alt+F4")
        return self.wait_exit()


class AppTestCase(unittest.TestCase):
    """A Display (and Wine prefix) per density for the whole run, a fresh program per test."""

    @classmethod
    def setUpClass(cls):
        cls.session = Session.get(int(os.environ.get("MACHPARAM_PPI", "120")))
        cls.display = cls.session.display

    def setUp(self):
        self.app = self.start_app()

    def start_app(self, with_stdout=True, popen=None):
        kind = WineApp if BACKEND == "wine" else App
        app = kind(self.session, os.environ["MACHPARAM_EXE"], with_stdout, popen=popen)
        self.addCleanup(app.kill)
        return app

    def close_app(self):
        self.assertEqual(self.app.close(), 0)

    def assert_dialog(self, dialog, text, buttons, icon):
        """Checks the dialog's title, text, buttons, default button and icon."""
        self.assertEqual(self.app.dialog_contents(dialog),
                         {"title": "machparam", "text": text, "literal": True,
                          "buttons": buttons, "default": [0], "icon": icon})
