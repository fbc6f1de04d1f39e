"""A storm of input: edits of the port field sent through XTest with no pause between keys,
faster than the window handles them, so that thousands wait in the program's queue. Every
record reaches the reader once, in order; a window destroyed from outside amid the storm ends
the program as a close does, at once, with every record of the edits it handled up to then
(the edits that came before the destruction, as far as the program had read them)."""

import ctypes
import json
import select
import threading
import unittest

from harness import BACKEND, DEADLINE, AppTestCase, record

# Under Wine every key costs several times more; fewer edits still queue up there.
EDITS = 2000 if BACKEND == "wine" else 10000
# From the destruction of the window to the program's end: a hundred times what it takes.
ENDS_WITHIN = 1.5


def storm(count, first=0):
    """The keys of count edits of the port field, each to the next of the digits 1 to 9, and
    the records they write: no record is the one before it, so a lost, doubled or swapped line
    shows."""
    ports = [(first + i) % 9 + 1 for i in range(count)]
    return [k for p in ports for k in (str(p), "Return")], [record(com=p) for p in ports]


class StormTest(AppTestCase):
    def setUp(self):
        """Each test starts a program of its own."""

    def send(self, keys):
        """Presses and releases each key through XTest on a connection of the test's own, as
        fast as the X server takes them (xdotool pauses between keys)."""
        x11 = ctypes.CDLL("libX11.so.6")
        xtst = ctypes.CDLL("libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_ulong]
        display = x11.XOpenDisplay(self.display.env["DISPLAY"].encode())
        self.assertTrue(display, "no connection to the display")
        try:
            codes = {k: x11.XKeysymToKeycode(display, x11.XStringToKeysym(k.encode()))
                     for k in set(keys)}
            for key in keys:
                xtst.XTestFakeKeyEvent(display, codes[key], 1, 0)
                xtst.XTestFakeKeyEvent(display, codes[key], 0, 0)
            x11.XSync(display, 0)
        finally:
            x11.XCloseDisplay(display)

    def test_every_record_in_order(self):
        app = self.start_app()
        keys, records = storm(EDITS)
        self.send(keys)
        got = [app.state() for _ in records]
        self.assertEqual(got, records)
        self.assertTrue(app.no_state_pending())
        self.assertEqual(app.close(), 0)

    def test_window_destroyed_amid_the_storm(self):
        app = self.start_app()
        keys, records = storm(EDITS)
        self.send(keys)
        # The first record shows the storm has reached the window; it is destroyed with the
        # rest still on their way.
        ready, _, _ = select.select([app.proc.stdout], [], [], DEADLINE)
        self.assertTrue(ready, "no record")
        app.destroy_from_outside(app.window_to_destroy())
        # Standard output read to its end beside the program, which may still be writing it.
        # The destruction is acted on as soon as it arrives, not after the keys queued before
        # it: the program ends at once (in hundredths of a second; seconds when it handles the
        # whole storm first), with a few records more than it had written by then.
        out = []
        reader = threading.Thread(target=lambda: out.append(app.proc.stdout.read()), daemon=True)
        reader.start()
        reader.join(ENDS_WITHIN)
        if reader.is_alive():
            self.fail(f"the program did not end within {ENDS_WITHIN} s of its window's "
                      "destruction")
        self.assertEqual(app.proc.wait(DEADLINE), 0)
        err = app.stderr.read()
        got = [json.loads(line) for line in out[0].splitlines()]
        self.assertTrue(got)
        self.assertEqual(got, records[:len(got)])
        self.assertLess(len(got), EDITS // 10, "the edits queued after the destruction were "
                        "handled")
        text = err.decode(errors="replace")
        for bad in ("CRITICAL", "WARNING", "rror"):
            self.assertNotIn(bad, text)


if __name__ == "__main__":
    unittest.main()
