"""Started where no display can be reached, X11 or Wayland, the program says so in one line
naming both and fails."""

import os
import subprocess
import tempfile
import unittest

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


if __name__ == "__main__":
    unittest.main()
