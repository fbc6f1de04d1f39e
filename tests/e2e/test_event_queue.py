"""Xlib's event queue after a burst of events, taken by GTK's loop with the program's own
give-back installed: the entries a long queue held for reuse are freed once it has emptied,
and a queue of ordinary length keeps its few."""

import os
import subprocess
import unittest

from harness import DEADLINE, Display

PROBE = os.environ.get("MACHPARAM_EVENT_QUEUE_EXE")

# The burst in the queue, and the fewest and most spare entries it may leave: a short queue's
# are kept, since giving them back at every emptied queue would cost each event.
CASES = [
    ("long_burst_given_back", 20000, 0, 16),
    ("short_burst_kept", 200, 200, 264),
]


@unittest.skipUnless(PROBE, "MACHPARAM_EVENT_QUEUE_EXE names no probe (a GTK build's only)")
class EventQueueTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display(96)

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def spares_after(self, burst):
        done = subprocess.run([PROBE, str(burst)], env=self.display.env, capture_output=True,
                              text=True, timeout=DEADLINE, check=True)
        return int(done.stdout)

    def test_spares_after_a_burst(self):
        for name, burst, fewest, most in CASES:
            with self.subTest(name):
                spares = self.spares_after(burst)
                self.assertGreaterEqual(spares, fewest)
                self.assertLessEqual(spares, most)


if __name__ == "__main__":
    unittest.main()
