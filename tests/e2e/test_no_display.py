"""Started where no display can be reached, X11 or Wayland, the program says so in one line
naming each it tried, and why where it knows, and fails."""

import os
import signal
import socket
import subprocess
import tempfile
import unittest

from harness import DEADLINE, end_processes, refusing_server

# No X server listens on a display number this high: Xvfb -displayfd takes the lowest free one.
UNREACHABLE = ":65000"
NOT_SET = "(DISPLAY is not set)"
DEFAULT_WAYLAND = "wayland-0 (WAYLAND_DISPLAY is not set)"


class NoDisplayTest(unittest.TestCase):
    def run_without(self, **display):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND")}
        # An empty runtime folder: no compositor of this session's user can answer.
        env["XDG_RUNTIME_DIR"] = self.runtime
        env.update(display)
        return subprocess.run([os.environ["MACHPARAM_EXE"]], env=env, capture_output=True,
                              timeout=30, check=False)

    def setUp(self):
        self.runtime = tempfile.mkdtemp(prefix="machparam-runtime-")
        self.addCleanup(os.rmdir, self.runtime)

    def test_one_clear_line_on_standard_error_and_a_failing_exit(self):
        cases = [({}, NOT_SET, DEFAULT_WAYLAND),
                 ({"DISPLAY": "", "WAYLAND_DISPLAY": ""}, NOT_SET, DEFAULT_WAYLAND),
                 ({"DISPLAY": UNREACHABLE}, UNREACHABLE, DEFAULT_WAYLAND),
                 ({"WAYLAND_DISPLAY": "wayland-65000"}, NOT_SET, "wayland-65000"),
                 ({"DISPLAY": UNREACHABLE, "WAYLAND_DISPLAY": "wayland-65000"}, UNREACHABLE,
                  "wayland-65000")]
        for display, x11, wayland in cases:
            with self.subTest(display=display):
                result = self.run_without(**display)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stderr.decode(),
                                 f"machparam: cannot open display: X11 {x11}, Wayland {wayland}\n")
                self.assertEqual(result.stdout, b"")

    def test_a_forced_backend_names_only_what_was_tried(self):
        both = {"DISPLAY": UNREACHABLE, "WAYLAND_DISPLAY": "wayland-65000"}
        cases = [("wayland", "Wayland wayland-65000"), ("x11", f"X11 {UNREACHABLE}"),
                 # GDK's own order for all it may try.
                 ("*", f"Wayland wayland-65000, X11 {UNREACHABLE}"),
                 ("broadway", "GDK_BACKEND=broadway names no backend of this program "
                              "(x11, wayland)")]
        for backend, tried in cases:
            with self.subTest(backend=backend):
                result = self.run_without(GDK_BACKEND=backend, **both)
                self.assertEqual((result.returncode, result.stderr.decode().splitlines()[-1:]),
                                 (1, [f"machparam: cannot open display: {tried}"]))

    def test_a_server_that_refuses_the_connection_is_named_as_such(self):
        display, cookies = refusing_server(self)
        result = self.run_without(DISPLAY=display, XAUTHORITY=cookies + ".none")
        # Xlib gives the server's reason first.
        self.assertEqual((result.returncode, result.stderr.decode().splitlines()[-1:]),
                         (1, [f"machparam: cannot open display: X11 {display} (the server "
                              f"refused the connection), Wayland {DEFAULT_WAYLAND}"]))

    def silent_server(self):
        """A display on this machine's TCP port that takes the connection and never answers:
        its name and the listening socket."""
        for number in range(100, 1000):
            server = socket.socket()
            try:
                server.bind(("127.0.0.1", 6000 + number))
            except OSError:
                server.close()
                continue
            self.addCleanup(server.close)
            server.listen(1)
            server.settimeout(DEADLINE)
            return f"127.0.0.1:{number}", server
        self.skipTest("no free port for a display between 6100 and 6999")

    def test_a_start_held_by_a_display_that_never_answers_still_ends_by_a_signal(self):
        for ending in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=ending.name):
                display, server = self.silent_server()
                env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
                env.update(DISPLAY=display, GDK_BACKEND="x11", XDG_RUNTIME_DIR=self.runtime)
                proc = subprocess.Popen([os.environ["MACHPARAM_EXE"]], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.addCleanup(end_processes, proc)
                client, _ = server.accept()
                self.addCleanup(client.close)
                # The connection's setup request: the program now waits for the reply.
                client.settimeout(DEADLINE)
                self.assertTrue(client.recv(12))
                proc.send_signal(ending)
                out, err = proc.communicate(timeout=DEADLINE)
                self.assertEqual((proc.returncode, out, err), (-ending, b"", b""))


if __name__ == "__main__":
    unittest.main()
