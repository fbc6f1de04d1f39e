"""The GTK build on Wayland alone under GNOME's compositor: a headless mutter of its own (no
X display), in a D-Bus session of its own, keys through mutter's remote desktop interface, the
window's focus read through AT-SPI."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import DEADLINE, LineReader, end_processes, record, wait_until

# X keysyms, as the remote desktop interface takes them.
KEYSYMS = {"Shift_L": 0xFFE1, "ctrl": 0xFFE3, "Return": 0xFF0D, "a": ord("a"),
           **{str(d): ord(str(d)) for d in range(10)}}


class Mutter:
    """mutter --headless on Wayland alone, with its runtime folder and session bus."""

    def __init__(self):
        from gi.repository import Gio
        self.folder = tempfile.mkdtemp(prefix="machparam-mutter-")
        self.bus = self.proc = None
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND", "NO_AT_BRIDGE")}
        self.env.update(XDG_RUNTIME_DIR=self.folder, HOME=self.folder)
        try:
            self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                         "--print-address=1"], env=self.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
            self.log = open(os.path.join(self.folder, "mutter.log"), "w")
            self.proc = subprocess.Popen(
                ["mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                 "1280x1024", "--wayland-display", "wayland-machparam"], env=self.env,
                stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
            wait_until(lambda: os.path.exists(os.path.join(self.folder, "wayland-machparam")),
                       "mutter's socket")
            self.env["WAYLAND_DISPLAY"] = "wayland-machparam"
            # The AT-SPI client library finds the session bus from these when first used.
            for name in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
                os.environ[name] = self.env[name]
            self.connection = Gio.DBusConnection.new_for_address_sync(
                self.env["DBUS_SESSION_BUS_ADDRESS"],
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            self.session = wait_until(self._remote_desktop, "mutter's remote desktop")
            self._call(self.session, "Start")
            # A new virtual keyboard may lose its first key: a modifier goes first.
            self.key("Shift_L")
        except BaseException:
            self.close()
            raise

    def _call(self, path, method, args=None, interface="org.gnome.Mutter.RemoteDesktop.Session",
              reply=None):
        from gi.repository import GLib
        return self.connection.call_sync(
            "org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
            GLib.VariantType(reply) if reply else None, 0, int(DEADLINE * 1000), None)

    def _remote_desktop(self):
        from gi.repository import GLib
        if self.proc.poll() is not None:
            raise AssertionError("mutter ended: " + open(self.log.name).read()[-2000:])
        try:
            return self._call("/org/gnome/Mutter/RemoteDesktop", "CreateSession",
                              interface="org.gnome.Mutter.RemoteDesktop",
                              reply="(o)").unpack()[0]
        except GLib.Error:
            return None

    def key(self, *chords):
        """Types each chord (a key, or keys joined by "+" held down together)."""
        from gi.repository import GLib

        def send(name, pressed):
            self._call(self.session, "NotifyKeyboardKeysym",
                       GLib.Variant("(ub)", (KEYSYMS[name], pressed)))
        for chord in chords:
            names = chord.split("+")
            for name in names:
                send(name, True)
            for name in reversed(names):
                send(name, False)

    def close(self):
        end_processes(self.proc, self.bus)
        shutil.rmtree(self.folder, ignore_errors=True)


def requirements():
    """What is missing for this suite, or None."""
    if not shutil.which("mutter"):
        return "mutter is not installed"
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, Gio  # noqa: F401
    except (ImportError, ValueError):
        return "the suite needs the system's python3 with its GObject bindings"
    return None


@unittest.skipIf(requirements(), requirements())
class MutterWaylandTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.mutter = Mutter()

    @classmethod
    def tearDownClass(cls):
        cls.mutter.close()

    def setUp(self):
        self.proc = subprocess.Popen([os.environ["MACHPARAM_EXE"]], env=self.mutter.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(self.kill)
        self.records = LineReader(self.proc.stdout)
        import accessible

        def com_focused_in_the_active_window():
            return (accessible.window_active(self.proc.pid) and
                    accessible.fields(self.proc.pid).get("COM:", {}).get("focused"))
        wait_until(com_focused_in_the_active_window,
                   "the window to be active with the focus in COM")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()

    def state(self):
        return json.loads(self.records.line(DEADLINE, "no state line",
                                            "the program ended without a state line"))

    def test_the_keys_reach_com_without_a_click(self):
        self.mutter.key("ctrl+a", "7", "Return")
        self.assertEqual(self.state(), record(com=7))

    # mutter takes PRIMARY from a field that offered it before the window had the keyboard; the
    # field keeps its selection all the same.
    def test_com_is_selected_at_start_and_a_digit_replaces_it(self):
        self.mutter.key("7", "Return")
        self.assertEqual(self.state(), record(com=7))


if __name__ == "__main__":
    unittest.main()
