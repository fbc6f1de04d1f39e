"""Drives many editing-done cycles through the real program and watches its memory.

Each cycle finishes an edit of one field with Enter, Tab or a click: valid, out-of-range and
invalid texts (typed digits, an emptied field, a pasted non-number), so that messages and
reports come and are answered. Every cycle's outcome is checked against a model of the
record; keys for cycles that open no dialog go to xdotool in batches, and the driver waits on
the state lines they produce, on a dialog becoming active, on the window getting the focus
back or on the program fetching a pasted text, never on a fixed time.

    soak_session.py CYCLES [--under COMMAND...] [--max-growth-kib N]
"""

import argparse
import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import App, Session, wait_until  # noqa: E402

PASTED = "7 %s<b>&&_"  # not a number: a blank after the digit, format and markup after it
BATCH = 12  # cycles per xdotool call, as long as none of them opens a dialog


def value_of(text):
    """What the program's conversion makes of the texts this driver enters."""
    if text == PASTED or text == "" or len(text) > 255:
        return None
    value = int(text)
    return value if value <= 2147483647 else None


class Launched(App):
    """The program, started under another program (valgrind) where asked."""

    under = []

    def _command(self, session, exe):
        return self.under + [exe]


class Soak:
    def __init__(self, session, exe, seed):
        self.display = display = session.display
        self.app = Launched(session, exe, deadline=600.0)
        self.random = random.Random(seed)
        self.record = {"PoleCount": 0, "ComPort": 0, "Speed": 0, "Mode": 0, "Frequency": 0}
        self.field = "EditCom"  # where the focus is
        self.text = {"EditCom": "1", "EditPolzahl": "2"}
        self.cycles = 0
        self.dialogs = 0
        self.pending = []  # keys of the batch not yet sent
        self.expected = []  # records the batch must produce
        left, top, width, _ = self.app.control_rect("EditPolzahl")
        self.x1_point = (self.app.origin[0] + left + width // 2, self.app.origin[1] + top + 6)
        display.run("xdotool", "mousemove", "--sync", *map(str, self.x1_point))

    def rss_kib(self):
        with open(f"/proc/{self.pid()}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise AssertionError("no VmRSS")

    def pid(self):
        return self.app.proc.pid

    def flush(self):
        if self.pending:
            self.display.run("xdotool", "key", "--clearmodifiers", "--delay", "1", *self.pending)
            self.pending = []
        for want in self.expected:
            got = self.app.state()
            if got != want:
                raise AssertionError(f"cycle {self.cycles}: {got} != {want}")
        self.expected = []

    def finish(self, field, how):
        """Finishes the edit of field by how ("Return", "Tab" or "click"): one cycle."""
        value = value_of(self.text[field])
        if how == "Tab" and field == "EditCom":
            raise ValueError("Tab keeps the focus in EditCom")
        opens_dialog = value is None
        keys = ["Return"] if how == "Return" else ["Tab"] if how == "Tab" else []
        if field == "EditPolzahl":
            if value is not None:
                clamped = min(max(value, 2), 12)
                if clamped != value:
                    self.text[field] = str(clamped)
                self.record["PoleCount"] = clamped // 2 * 2
        elif value is not None:
            self.record["ComPort"] = value
        if how == "click":
            self.flush()
            self.display.run("xdotool", "click", "1")
        else:
            self.pending += keys
        if how != "Return":
            self.field = "EditCom" if field == "EditPolzahl" else "EditPolzahl"
        self.cycles += 1
        if opens_dialog:
            self.flush()
            self.answer_dialog()
            if field == "EditPolzahl":
                self.expected.append(dict(self.record))
                self.flush()
        else:
            self.expected.append(dict(self.record))
            if len(self.expected) >= BATCH or how == "click":
                self.flush()

    def answer_dialog(self):
        dialog = self.app.dialog()
        self.dialogs += 1
        self.display.run("xdotool", "key", "--clearmodifiers", "Return")
        self.app.dialog_gone(dialog)

    def enter(self, text, keys):
        self.text[self.field] = text
        self.pending += ["ctrl+a"] + keys

    def paste(self):
        """Pastes PASTED into the focused field and waits until the program has fetched it."""
        self.flush()
        # The paste is asynchronous: a Return sent before the program has the text would
        # finish the edit of the old text. This xclip serves two requests, the check that it
        # owns the clipboard and the program's, and then ends.
        xclip = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-loops", "2",
                                  "-quiet"], stdin=subprocess.PIPE, env=self.display.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xclip.stdin.write(PASTED.encode())
        xclip.stdin.close()
        wait_until(lambda: self.display.clipboard() == PASTED.encode(), "xclip to own the clipboard")
        self.display.run("xdotool", "key", "--clearmodifiers", "ctrl+a", "shift+Insert")
        xclip.wait(timeout=self.app.deadline)
        self.text[self.field] = PASTED

    def cycle(self):
        field = self.field
        roll = self.random.random()
        if roll < 0.70:
            kind = self.random.random()
            number = (self.random.randint(0, 14) if kind < 0.4 else
                      self.random.randint(0, 99) if kind < 0.65 else
                      self.random.randint(0, 2147483647) if kind < 0.9 else
                      self.random.randint(2147483648, 10**11))
            self.enter(str(number), list(str(number)))
        elif roll < 0.76:
            self.enter("", ["BackSpace"])
        elif roll < 0.82:
            self.paste()
        # else: finish the edit again with the text as it is
        how = self.random.random()
        if field == "EditPolzahl" and how < 0.15:
            self.finish(field, "Tab")
        elif field == "EditCom" and how < 0.15:
            self.finish(field, "click")
        else:
            self.finish(field, "Return")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cycles", type=int)
    parser.add_argument("--under", nargs=argparse.REMAINDER, default=[],
                        help="run the program under this command (for example valgrind)")
    parser.add_argument("--max-growth-kib", type=int, default=None,
                        help="fail when resident memory grows more than this from the end "
                             "of the first thousand cycles to the last")
    parser.add_argument("--seed", type=int, default=5)
    args = parser.parse_args()
    exe = os.environ.get("MACHPARAM_EXE", "build/linux/machparam")

    Launched.under = args.under
    display_session = Session(96)
    soak = None
    try:
        soak = Soak(display_session, exe, args.seed)
        began = time.monotonic()
        marks = []
        while soak.cycles < args.cycles:
            soak.cycle()
            if soak.cycles % 1000 == 0 or soak.cycles == args.cycles:
                soak.flush()
                marks.append((soak.cycles, soak.rss_kib()))
                print(f"cycle {soak.cycles:6d}  resident {marks[-1][1]:7d} KiB  "
                      f"dialogs {soak.dialogs:5d}  {time.monotonic() - began:7.1f} s",
                      flush=True)
        soak.flush()
        code = soak.app.close()
        elapsed = time.monotonic() - began
        print(f"{soak.cycles} cycles ({soak.dialogs} dialogs answered) in {elapsed:.1f} s, "
              f"exit code {code}")
        status = 0 if code == 0 else 1
        first = next((kib for cycles, kib in marks if cycles >= 1000), None)
        if first is not None and len(marks) > 1:
            growth = marks[-1][1] - first
            print(f"resident memory after cycle {marks[0][0]}: {first} KiB, after cycle "
                  f"{marks[-1][0]}: {marks[-1][1]} KiB, growth {growth} KiB")
            if args.max_growth_kib is not None and growth >= args.max_growth_kib:
                print(f"FAIL: grew {growth} KiB, limit {args.max_growth_kib} KiB")
                status = 1
        return status
    finally:
        if soak is not None:
            soak.app.kill()
        display_session.display.close()


if __name__ == "__main__":
    sys.exit(main())
