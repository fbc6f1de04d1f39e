"""Drives many editing-done cycles through the real program and watches its memory.

Each cycle finishes an edit of one field with Enter, Tab or a click: valid, out-of-range and
invalid texts (typed digits, an emptied field, a pasted non-number), so that messages and
reports come and are answered. Every cycle's outcome is checked against a model of the
record; keys for cycles that open no dialog go to xdotool in batches, and the driver waits on
the state lines they produce, on a dialog becoming active, on the window getting the focus
back or on the program fetching a pasted text, never on a fixed time.

With MACHPARAM_BACKEND=wine the Windows build runs under Wine (MACHPARAM_WINEPREFIX, a prefix
made afresh, and MACHPARAM_PROBE, the Win32 probe); what is sampled then is its private memory
(its anonymous memory, as Linux counts it for the process), where Wine counts them its kernel
handles and GDI and USER objects as Windows reports them to a program beside it, and its
windows.

    soak_session.py CYCLES [--end-from-outside] [--max-growth-kib N] [--memcheck VALGRIND LOG]
                    [--under COMMAND...]
"""

import argparse
import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import BACKEND, App, Session, WineApp, wait_until  # noqa: E402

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
        return self.under + super()._command(session, exe)


class WineLaunched(Launched, WineApp):
    """The Windows build under Wine."""


# valgrind memcheck as every soak runs it: any error, or a definite leak that bench/valgrind.supp
# does not name, fails the program; GLib's allocators as memcheck can follow them.
MEMCHECK = ["--leak-check=full", "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
            "--error-exitcode=1",
            "--suppressions=" + os.path.join(os.path.dirname(__file__), "valgrind.supp"),
            "--num-callers=40"]
MEMCHECK_ENVIRONMENT = {"G_SLICE": "always-malloc", "G_DEBUG": "gc-friendly"}

# Counted by Windows for the program under Wine, and its windows: none may rise over the session.
OBJECTS = ("handles", "user", "gdi", "windows")


class Soak:
    def __init__(self, session, exe, seed):
        self.display = display = session.display
        self.wine = session.wine
        self.app = (WineLaunched if self.wine else Launched)(session, exe, deadline=600.0)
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
        if self.wine:
            self.x1_hwnd = next(c["hwnd"] for c in self.app.form()["children"]
                                if c["rect"][:2] == [left, top])

    def sample(self):
        """The memory figure watched (KiB) and, under Wine, the object counts."""
        if self.wine:
            counts = self.wine.resources()
            # Under Wine the Windows program is this Linux process, Wine's own code and all; its
            # private memory is the anonymous memory, resident or swapped out (what Wine reports
            # as private usage). Pages of mapped files count as private only while no other
            # process maps them, which another Wine program's start or end changes.
            with open(f"/proc/{self.pid()}/status") as status:
                private = sum(int(line.split()[1]) for line in status
                              if line.startswith(("RssAnon:", "VmSwap:")))
            # The program's windows as the probe finds them: counted where Wine counts no
            # USER objects, and no dialog is open between cycles.
            _, windows = self.wine.windows()
            counts["windows"] = len(windows) + sum(len(w["children"]) for w in windows)
            return private, {k: counts[k] for k in OBJECTS}
        with open(f"/proc/{self.pid()}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]), {}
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
            self.click_pole_field()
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

    def click_pole_field(self):
        if not self.wine:
            self.display.run("xdotool", "click", "1")
            return
        # Wine now and then loses the first click after a dialog has closed: the focus stays
        # where it was. Click again while it has not moved, to the field or to a dialog that
        # finishing the port field's edit opened.
        def focused():
            foreground, _ = self.wine.windows()
            return foreground != self.app.hwnd or self.app.form()["focus"] == self.x1_hwnd
        for _ in range(3):
            self.display.run("xdotool", "click", "1")
            try:
                wait_until(focused, "the click to move the focus", deadline=2.0)
                return
            except AssertionError:
                pass
        raise AssertionError(f"cycle {self.cycles}: the click did not reach the pole field")

    def answer_dialog(self):
        dialog = self.app.dialog()
        self.dialogs += 1
        self.display.run("xdotool", "key", "--clearmodifiers", "Return")
        self.app.dialog_gone(dialog)

    def end_from_outside(self):
        """Ends the session as another program can: the dialog of an emptied field is destroyed
        (which dismisses it), then the window; returns the exit code."""
        self.flush()
        self.display.run("xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace", "Return")
        dialog = self.app.dialog()
        self.app.destroy_from_outside(self.app.dialog_to_destroy(dialog))
        self.app.dialog_gone(dialog)
        self.app.destroy_from_outside(self.app.window_to_destroy())
        return self.app.wait_exit()

    def enter(self, text, keys):
        self.text[self.field] = text
        self.pending += ["ctrl+a"] + keys

    def paste(self):
        """Pastes PASTED into the focused field and waits until the program has fetched it."""
        self.flush()
        if self.wine:
            # Straight onto Win32's clipboard; the native field reads it while it handles the
            # key, before the keys after it.
            self.display.set_clipboard(PASTED.encode())
            self.pending += ["ctrl+a", "shift+Insert"]
            self.text[self.field] = PASTED
            return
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
    parser.add_argument("--memcheck", nargs=2, metavar=("VALGRIND", "LOG"),
                        help="run the program under valgrind memcheck, its log written to LOG")
    parser.add_argument("--max-growth-kib", type=int, default=None,
                        help="fail when resident memory grows more than this from the end "
                             "of the first thousand cycles to the last")
    parser.add_argument("--seed", type=int, default=5)
    parser.add_argument("--end-from-outside", action="store_true",
                        help="end by destroying a dialog and then the window from outside "
                             "instead of closing the window")
    args = parser.parse_args()
    exe = os.environ.get("MACHPARAM_EXE", "build/linux/machparam")

    Launched.under = args.under
    if args.memcheck:
        valgrind, log = args.memcheck
        Launched.under = [valgrind, *MEMCHECK, "--log-file=" + log]
        os.environ.update(MEMCHECK_ENVIRONMENT)
    display_session = Session(96)
    memory = "private" if display_session.wine else "resident"
    soak = None
    try:
        soak = Soak(display_session, exe, args.seed)
        began = time.monotonic()
        marks = []
        while soak.cycles < args.cycles:
            soak.cycle()
            if soak.cycles % 1000 == 0 or soak.cycles == args.cycles:
                soak.flush()
                kib, counts = soak.sample()
                marks.append((soak.cycles, kib, counts))
                objects = "".join(f"  {k} {'-' if v is None else v:>5}" for k, v in counts.items())
                print(f"cycle {soak.cycles:6d}  {memory} {kib:7d} KiB{objects}  "
                      f"dialogs {soak.dialogs:5d}  {time.monotonic() - began:7.1f} s",
                      flush=True)
        soak.flush()
        code = soak.end_from_outside() if args.end_from_outside else soak.app.close()
        elapsed = time.monotonic() - began
        print(f"{soak.cycles} cycles ({soak.dialogs} dialogs answered) in {elapsed:.1f} s, "
              f"exit code {code}")
        if code != 0:
            print(soak.app.stderr.read().decode(errors="replace"))
        status = 0 if code == 0 else 1
        first = next((mark for mark in marks if mark[0] >= 1000), None)
        if first is not None and len(marks) > 1:
            last = marks[-1]
            growth = last[1] - first[1]
            print(f"{memory} memory after cycle {first[0]}: {first[1]} KiB, after cycle "
                  f"{last[0]}: {last[1]} KiB, growth {growth} KiB")
            if args.max_growth_kib is not None and growth >= args.max_growth_kib:
                print(f"FAIL: grew {growth} KiB, limit {args.max_growth_kib} KiB")
                status = 1
            for name, count in first[2].items():
                if count is None:
                    print(f"{name}: not counted by Wine, not checked")
                elif last[2][name] > count:
                    print(f"FAIL: {name} rose from {count} to {last[2][name]}")
                    status = 1
                else:
                    print(f"{name}: {count} after cycle {first[0]}, {last[2][name]} after "
                          f"cycle {last[0]}")
        return status
    finally:
        if soak is not None:
            soak.app.kill()
        if display_session.wine:
            display_session.wine.close()
        display_session.display.close()


if __name__ == "__main__":
    sys.exit(main())
