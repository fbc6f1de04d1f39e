"""Times the error report from the Enter that opens it to its window being mapped, on a short
text and on a 64 KiB paste, through the end-to-end harness (MACHPARAM_BACKEND picks the
build). Prints one JSON line: the milliseconds of every counted run, by text.

usage: dialog_bench.py EXE KEYTOMAP ROUNDS
"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e"))
import harness  # noqa: E402

TEXTS = {"short": b"x", "long": b"q" * (64 << 10)}
# Long enough for the window to redraw the field after the checks read it back, as it has
# long done when a user, not a script, presses Enter: that redraw is not the dialog's cost.
SETTLE_SECONDS = 0.1
# The density of the rest of the bench.
PPI = 120


def main():
    exe, keytomap, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    session = harness.Session(PPI)
    kind = harness.WineApp if harness.BACKEND == "wine" else harness.App
    app = kind(session, exe)
    times = {name: [] for name in TEXTS}

    def pasted(name):
        text = app.field_text()
        return text == "x" if name == "short" else len(text) > 1000 and text[0] == "q"

    def once(name):
        app.display.key("ctrl+a", "1")
        app.paste(TEXTS[name])
        # A paste lands when the toolkit has fetched it: the Enter that finishes it comes
        # after (a field cuts a long paste to what it holds).
        harness.wait_until(lambda: pasted(name), "the pasted text")
        time.sleep(SETTLE_SECONDS)
        result = subprocess.run([keytomap, "--timeout", str(harness.DEADLINE), "Return"],
                                env=session.display.env, capture_output=True, text=True,
                                check=True)
        dialog = app.dialog()
        app.display.key("Return")
        app.dialog_gone(dialog)
        return json.loads(result.stdout)["map_ms"]

    try:
        # One pair not counted: the first dialog of a run loads what every later one reuses.
        for name in TEXTS:
            once(name)
        for index in range(rounds):
            order = list(TEXTS) if index % 2 == 0 else list(reversed(TEXTS))
            for name in order:
                times[name].append(once(name))
        app.display.key("ctrl+a", "1", "Return")
        app.state()
        if app.close() != 0:
            sys.exit("dialog_bench: the program did not end cleanly")
    finally:
        app.kill()
        if session.wine:
            session.wine.close()
        session.display.close()
    print(json.dumps(times))


if __name__ == "__main__":
    main()
