"""Started where no display can be reached, the program says so in one line and fails."""

import os
import subprocess
import unittest

# No X server listens on a display number this high: Xvfb -displayfd takes the lowest free one.
UNREACHABLE = ":65000"


class NoDisplayTest(unittest.TestCase):
    def run_without(self, **display):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND")}
        env.update(display)
        return subprocess.run([os.environ["MACHPARAM_EXE"]], env=env, capture_output=True,
                              timeout=30, check=False)

    def test_one_clear_line_on_standard_error_and_a_failing_exit(self):
        cases = [({}, "machparam: cannot open display (DISPLAY is not set)\n"),
                 ({"DISPLAY": ""}, "machparam: cannot open display (DISPLAY is not set)\n"),
                 ({"DISPLAY": UNREACHABLE}, f"machparam: cannot open display {UNREACHABLE}\n")]
        for display, line in cases:
            with self.subTest(display=display):
                result = self.run_without(**display)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stderr.decode(), line)
                self.assertEqual(result.stdout, b"")


if __name__ == "__main__":
    unittest.main()
