"""Random sequences of user actions played on the real program and checked against a model of
the window's rules after every action: each field's text, the focus, the state lines and the
dialog open with its text.

    python3 sequences.py SECONDS [--seed N] [--length N]   random sequences for SECONDS
    python3 sequences.py --replay 'ACTION;ACTION;...'       one sequence, as printed

MACHPARAM_BACKEND (gtk or wine), MACHPARAM_EXE and, for Wine, MACHPARAM_PROBE and
MACHPARAM_WINEPREFIX as for the other suites. A seed names each sequence; a sequence that
fails is shrunk, printed step by step and as the command that replays it, and the run exits 1.

The model works on what the user does, as the window's rules are stated: a finished edit is
Enter in a field or the focus moving to the other field of the active window; X1 is clamped
to 2 to 12 and counts as the even number below, a text that is no number brings the message;
COM takes any number, a text that is no number brings the report, whose Abort ends the
program; entering a field by the keyboard or a first left click and the Enter key select its
whole text. Where the model cannot know what a field's caret is (after a click that places
it), it draws no action whose outcome depends on the caret until Ctrl+A or End makes it known.
"""

import argparse
import json
import os
import random
import shlex
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import BACKEND, DEADLINE, App, Session, WineApp, wait_until  # noqa: E402
from layout import CONTROLS, scaled  # noqa: E402

WINE = BACKEND == "wine"
NOT_A_NUMBER = "Fehler: keine Zahl eingegeben"
FIELDS = ("X1", "COM")
CONTROL_OF = {"X1": "EditPolzahl", "COM": "EditCom", "labelX1": "StaticText_Polzahl",
              "labelCOM": "StaticText_COM"}
# A point of the empty client area at the design density.
EMPTY_AREA = (300, 300)
# Texts a user may paste: valid, out of range, in other bases, with blanks, not numbers at all.
PASTES = ["7", "007", " 7", "7 ", "$C", "0x10", "-5", "0", "13", "99", "250", "12345678901",
          "abc", "%101", "&17", "-", "4294967295", "$FFFFFFFF", "\u00bd", "1\u20ac"]
# Keys (X keysyms) whose characters the filter discards: a letter with a diacritic and the euro
# sign among them, which the harness binds for good. A keysym the keymap lacks would have
# xdotool bind a spare keycode for the keystroke and undo it afterwards, and a click right
# after that loses its press or release (in 30 clicks under xev, 15 went wrong; none without
# the binding), which leaves a button held for the next clicks.
OTHER_KEYS = ("a", "Z", "space", "minus", "plus", "period", "comma", "dollar", "adiaeresis",
              "EuroSign")


def read_int(text):
    """The text's integer as the window reads it, or None for a text that is no number."""
    if len(text.encode()) > 255:
        return None
    i = 0
    while i < len(text) and text[i] in " \t":
        i += 1
    negative = False
    if i < len(text) and text[i] in "+-":
        negative = text[i] == "-"
        i += 1
    base = 10
    rest = text[i:]
    for prefix, b in (("0x", 16), ("0X", 16), ("$", 16), ("x", 16), ("X", 16), ("%", 2),
                      ("&", 8)):
        if rest.startswith(prefix):
            base, rest = b, rest[len(prefix):]
            break
    digits = "0123456789ABCDEF"[:base]
    if not rest or any(c.upper() not in digits for c in rest):
        return None
    value = int(rest, base)
    if base == 10:
        value = -value if negative else value
        return value if -2 ** 31 <= value < 2 ** 31 else None
    if value > 0xFFFFFFFF:
        return None
    if value >= 2 ** 31:
        value -= 2 ** 32
    if negative:
        value = -value
        if value == 2 ** 31:
            value = -2 ** 31
    return value


def report_text(text):
    return (f'"{text}" is an invalid integer.\n\nPress OK to ignore and risk data corruption.\n'
            "Press Abort to kill the program.")


class Model:
    """The window as its rules describe it, one user action at a time."""

    def __init__(self):
        self.running = True
        self.text = {"X1": "2", "COM": "1"}
        # Where each field's caret is: "all" (the whole text selected), "end" or None (not
        # known: a click placed it).
        # The window opens with the focus in the first tab stop, COM, entered as by the
        # keyboard.
        self.caret = {"X1": "end", "COM": "all"}
        self.focus = "COM"
        self.pole, self.com = 0, 0
        self.lines = []  # every state line so far
        # The open dialog: (kind, text, what follows its OK); kind "message" or "report".
        self.dialog = None

    def line(self):
        self.lines.append({"PoleCount": self.pole, "ComPort": self.com, "Speed": 0, "Mode": 0,
                           "Frequency": 0})

    def finish(self, field, then):
        """A finished edit of field; then() runs once the edit and any dialog it opened are
        over."""
        value = read_int(self.text[field])
        if field == "X1":
            if value is None:
                def after():
                    self.line()
                    then()
                self.dialog = ("message", NOT_A_NUMBER, after)
                return
            if not 2 <= value <= 12:
                value = 2 if value < 2 else 12
                if self.text["X1"] != str(value):
                    # A rewritten text leaves the caret at the start.
                    self.text["X1"], self.caret["X1"] = str(value), "start"
            self.pole = value // 2 * 2
            self.line()
            then()
        elif value is None:
            self.dialog = ("report", report_text(self.text["COM"]), then)
        else:
            self.com = value
            self.line()
            then()

    def select(self, field):
        self.caret[field] = "all"

    def typed(self, field, character):
        """A character that reaches the field, at the caret."""
        if self.caret[field] == "all":
            self.text[field] = ""
        if character == "\b":
            if self.caret[field] != "all":
                self.text[field] = self.text[field][:-1]
        else:
            self.text[field] += character
        self.caret[field] = "end"

    def move_focus(self, to, by_click=None):
        """The focus goes to the other field: the field left finishes its edit; the field
        entered has its whole text selected when entered by the keyboard or by a left click
        (at the release, or once the dialog the edit opened has closed)."""
        left, self.focus = self.focus, to

        def entered():
            if by_click in (None, "left"):
                self.select(to)
            else:
                self.caret[to] = None
        self.finish(left, entered)

    # The actions, as (name, argument): each changes the model as the rules say.
    def apply(self, action):
        kind, _, arg = action.partition(":")
        if self.dialog:
            assert kind == "answer", action
            closed, self.dialog = self.dialog, None
            if arg == "abort":
                self.running = False
            else:
                closed[2]()
            return
        field = self.focus
        if kind == "digit":
            self.typed(field, arg)
        elif kind == "backspace":
            self.typed(field, "\b")
        elif kind in ("other", "escape"):
            pass
        elif kind == "ctrl+a":
            self.select(field)
        elif kind == "end":
            self.caret[field] = "end"
        elif kind in ("tab", "shift+tab"):
            if field == "X1":
                self.move_focus("COM")
        elif kind in ("enter", "kp_enter"):
            self.finish(field, lambda: self.select(field) if self.running else None)
        elif kind == "paste":
            if self.caret[field] == "all":
                self.text[field] = ""
            self.text[field] += arg
            self.caret[field] = "end"
        elif kind == "click":
            button, _, target = arg.partition(":")
            if button == "middle" and not WINE and self.caret[field] == "all":
                # The runner's empty primary selection takes the selection from the field, as
                # any X11 program's does: the caret stays at the end.
                self.caret[field] = "end"
            if target in FIELDS:
                if target == field:
                    self.caret[field] = None  # a later click places the caret
                else:
                    self.move_focus(target, by_click=button)
        elif kind == "menu":
            # A right click, then Escape: the focus moves as for a middle click.
            if arg == field:
                self.caret[field] = None
            else:
                self.move_focus(arg, by_click="right")
        elif kind == "away":
            pass  # no edit is finished when the window becomes inactive
        elif kind == "close":
            self.running = False
        else:
            raise ValueError(action)

    def choices(self):
        """The actions the model can predict in this state."""
        if self.dialog:
            answers = ["answer:enter", "answer:kp_enter", "answer:escape", "answer:ok",
                       "answer:close"]
            if self.dialog[0] == "report":
                answers.append("answer:abort")
            return answers
        known = self.caret[self.focus] in ("all", "end")
        out = ["other:" + k for k in OTHER_KEYS] + ["ctrl+a", "end", "tab", "shift+tab",
                                                          "enter", "kp_enter", "escape",
                                                          "away", "close"]
        if known:
            out += ["digit:" + d for d in "0123456789"] + ["backspace"]
            out += ["paste:" + p for p in PASTES]
        targets = ["X1", "COM", "labelX1", "labelCOM", "area"]
        out += ["click:" + b + ":" + t for b in ("left", "middle", "right") for t in targets[2:]]
        out += ["click:left:" + t for t in FIELDS]
        # A middle click on a field pastes the primary selection at the pointer on GTK: the
        # runner offers an empty one first. Wine's EDIT pastes the clipboard at a caret the
        # model does not know (sequence 2265324288, shrunk: a middle click on COM).
        if not WINE:
            out += ["click:middle:" + t for t in FIELDS]
        # A right click on a field opens its context menu, which the runner closes with
        # Escape once it is open. Not where leaving the other field opens a dialog: GTK opens
        # the menu once the dialog is answered, under the answer's keys. Not on Wine: the
        # probe does not see the menu, so there is no telling when Escape would reach it.
        if not WINE:
            out.append("menu:" + self.focus)
            if read_int(self.text[self.focus]) is not None:
                out.append("menu:" + ("COM" if self.focus == "X1" else "X1"))
        return out


class Runner:
    """Plays actions on one run of the program and reads back what it shows."""

    def __init__(self, session):
        self.session = session
        self.display = session.display
        self.app = (WineApp if WINE else App)(session, os.environ["MACHPARAM_EXE"])
        self.lines = []
        self.other = None
        self.primary = None

    def point(self, target):
        ppi = self.display.ppi
        if target == "area":
            x, y = (scaled(v, ppi) for v in EMPTY_AREA)
        else:
            left, top, width, height = (scaled(v, ppi) for v in CONTROLS[CONTROL_OF[target]])
            x, y = left + width // 2, top + min(6, height // 2)
        return self.app.origin[0] + x, self.app.origin[1] + y

    # The actions that are one key, by the key's name.
    ONE_KEY = {"backspace": "BackSpace", "escape": "Escape", "ctrl+a": "ctrl+a", "end": "End",
               "tab": "Tab", "shift+tab": "shift+Tab", "enter": "Return", "kp_enter": "KP_Enter"}

    def play(self, action):
        kind, _, arg = action.partition(":")
        key = self.display.key
        if kind == "answer":
            self.answer(arg)
        elif kind in ("digit", "other"):
            key(arg)
        elif kind in self.ONE_KEY:
            key(self.ONE_KEY[kind])
        elif kind == "paste":
            self.display.set_clipboard(arg.encode())
            key("shift+Insert")
        elif kind == "click":
            button, _, target = arg.partition(":")
            if button == "middle" and not WINE:
                self.offer_empty_primary()
            self.display.click(*self.point(target), button={"left": 1, "middle": 2,
                                                             "right": 3}[button])
        elif kind == "menu":
            self.display.click(*self.point(arg), button=3)
            wait_until(lambda: harness.accessible().menu_items(self.app.proc.pid),
                       "the context menu")
            key("Escape")
            wait_until(lambda: not harness.accessible().menu_items(self.app.proc.pid),
                       "the context menu to close")
        elif kind == "away":
            self.away()
        elif kind == "close":
            self.display.run("wmctrl", "-i", "-c", self.app.window)

    def offer_empty_primary(self):
        """The primary selection, which a middle click pastes on X11, made empty."""
        if self.primary is not None:
            self.primary.kill()
            self.primary.wait()
        self.primary = subprocess.Popen(["xclip", "-i", "-selection", "primary", "-quiet"],
                                        stdin=subprocess.PIPE, env=self.display.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.primary.stdin.close()
        wait_until(lambda: subprocess.run(
            ["xclip", "-o", "-selection", "primary"], env=self.display.env,
            capture_output=True, timeout=DEADLINE).returncode == 0, "an empty primary selection")

    def away(self):
        """Another window takes the focus; then the user gives it back."""
        if self.other is None:
            self.other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another window"],
                                          env=self.display.env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
        other = wait_until(lambda: (self.display.run(
            "xdotool", "search", "--onlyvisible", "--class", "Xmessage",
            check=False).split() or [None])[0], "the other window")
        self.display.run("xdotool", "windowactivate", "--sync", other)
        wait_until(lambda: not self.app.is_active(), "the window to be inactive")
        self.app.activate()

    def answer(self, how):
        dialog = self.app.dialog()
        if how in ("enter", "kp_enter", "escape"):
            self.display.key({"enter": "Return", "kp_enter": "KP_Enter",
                              "escape": "Escape"}[how])
        elif how == "close":
            self.display.run("wmctrl", "-i", "-c", dialog)
        else:
            name = {"ok": "OK", "abort": "Abort"}[how]
            for shown, (x, y, width, height) in self.buttons(dialog):
                if shown.replace("&", "") == name:
                    self.display.click(x + width // 2, y + height // 2)
                    break
            else:
                raise AssertionError(f"no button {name} in the dialog")
        if how != "abort":
            self.app.dialog_gone(dialog)

    def buttons(self, dialog):
        if WINE:
            return self.app.dialog_buttons(dialog)
        return harness.accessible().dialog_contents(self.app.proc.pid)[1]

    def dialog_text(self):
        """The open dialog's text, or None when none is open."""
        if WINE:
            _, found = self.app._dialog_window()
            if not found:
                return None
            return self.app.dialog_contents(str(found["x11"]))["text"]
        details = harness.accessible().dialog_details(self.app.proc.pid)
        return None if details is None else "\n".join(details["labels"])

    def fields(self):
        """Each field's text and the focused field (None while the window is not active)."""
        if WINE:
            form = self.app.form()
            children = sorted((c for c in form["children"] if c["class"].lower() == "edit"),
                              key=lambda c: c["rect"][0])
            texts = {"X1": children[0]["text"], "COM": children[1]["text"]}
            focus = next((f for f, c in zip(FIELDS, children) if c["hwnd"] == form["focus"]),
                         None)
            return texts, focus
        found = harness.accessible().fields(self.app.proc.pid)
        texts = {"X1": found["X1:"]["text"], "COM": found["COM:"]["text"]}
        return texts, next((f for f in FIELDS if found[f + ":"]["focused"]), None)

    def drain(self):
        """Every state line the program has written by now."""
        while not self.app.no_state_pending():
            try:
                self.lines.append(self.app.state())
            except AssertionError:
                break  # the end of the output
        return list(self.lines)

    def observed(self, model):
        """What the program shows, read until it agrees with the model or the deadline
        passes; (what it showed, what the model has)."""
        want = expected(model)
        end = time.monotonic() + DEADLINE
        while True:
            got = self.observe(model)
            if got == want or time.monotonic() > end:
                return got, want
            time.sleep(0.02)

    def observe(self, model):
        if not model.running:
            code = self.app.wait_exit()
            return {"exit": code, "lines": self.drain()}
        got = {"lines": self.drain(), "dialog": self.dialog_text()}
        if got["dialog"] is None:
            got["texts"], got["focus"] = self.fields()
        if self.app.proc.poll() is not None:
            got["exit"] = self.app.proc.returncode
        return got

    def close(self):
        for helper in (self.other, self.primary):
            if helper is not None:
                helper.kill()
                helper.wait()
        self.app.kill()


def expected(model):
    if not model.running:
        return {"exit": 0, "lines": list(model.lines)}
    want = {"lines": list(model.lines), "dialog": model.dialog[1] if model.dialog else None}
    if not model.dialog:
        want["texts"] = dict(model.text)
        want["focus"] = model.focus
    return want


def draw(seed, length):
    """The sequence a seed names: actions drawn from what the model can predict."""
    rng = random.Random(seed)
    model = Model()
    actions = []
    while model.running and len(actions) < length:
        action = rng.choice(model.choices())
        # Closing ends the sequence: drawn a fifth as often as the rest.
        if action == "close" and rng.random() > 0.2:
            continue
        actions.append(action)
        model.apply(action)
    return actions


def play(session, actions, log=None):
    """Plays the actions; returns None when the program agreed with the model after each,
    else (the step, what the program showed, what the model has)."""
    model = Model()
    runner = Runner(session)
    try:
        failure = _play(runner, model, actions, log)
        if failure:
            # What the program was doing when it failed: its exit status, the last lines of
            # its standard error and, under Wine, its windows.
            step, got, want = failure
            return step, dict(got, program=runner.app.why()), want
        return None
    finally:
        runner.close()


def _play(runner, model, actions, log):
    got, want = runner.observed(model)
    if got != want:
        return 0, got, want
    for step, action in enumerate(actions, 1):
        if action not in model.choices():
            if log:
                log(f"{step:4}. {action} (left out: the model cannot predict it here)")
            continue
        model.apply(action)
        try:
            runner.play(action)
        except AssertionError as error:
            # An action that could not be carried out (a dialog or menu that never came).
            return step, {"error": str(error)}, expected(model)
        got, want = runner.observed(model)
        if log:
            log(f"{step:4}. {action}")
        if got != want:
            return step, got, want
        if not model.running:
            break
    # The end: an open dialog answered, then the close box.
    for action in ("answer:ok", "close"):
        if model.running and action in model.choices():
            model.apply(action)
            runner.play(action)
            got, want = runner.observed(model)
            if got != want:
                return len(actions) + 1, got, want
    return None


def playable(actions):
    """The actions of a sequence that its model state allows, in order."""
    model = Model()
    out = []
    for action in actions:
        if model.running and action in model.choices():
            model.apply(action)
            out.append(action)
    return out


def shrink(session, actions, attempts=40):
    """A shorter sequence that still fails: chunks removed while the failure stays."""
    actions = playable(actions)
    chunk = max(1, len(actions) // 2)
    while chunk >= 1 and attempts > 0:
        i = 0
        while i < len(actions) and attempts > 0:
            candidate = playable(actions[:i] + actions[i + chunk:])
            attempts -= 1
            if candidate != actions and play(session, candidate) is not None:
                actions = candidate
            else:
                i += chunk
        chunk //= 2
    return actions


def replay_command(actions):
    env = " ".join(f"{k}={shlex.quote(os.environ[k])}" for k in
                   ("MACHPARAM_BACKEND", "MACHPARAM_EXE", "MACHPARAM_PROBE",
                    "MACHPARAM_WINEPREFIX") if k in os.environ)
    here = os.path.dirname(os.path.abspath(__file__))
    return (f"{env} {sys.executable} -B {os.path.join(here, 'sequences.py')} --replay "
            + shlex.quote(";".join(actions)))


def failed(session, name, actions, failure):
    step, got, want = failure
    print(f"{name} fails at step {step}; shrinking it", flush=True)
    small = shrink(session, actions)
    again = play(session, small) or failure
    print(f"Shrunk to {len(small)} actions:")
    for i, action in enumerate(small, 1):
        print(f"{i:4}. {action}")
    step, got, want = again
    print(f"After step {step} the program shows\n  {json.dumps(got, ensure_ascii=False)}\n"
          f"where the model has\n  {json.dumps(want, ensure_ascii=False)}")
    print("Replay it with:\n  " + replay_command(small), flush=True)


def run(seconds, seed=None, length=40):
    """Random sequences for about SECONDS; True when every one agreed with the model."""
    session = Session(96, accessible=not WINE)
    try:
        first = seed if seed is not None else random.SystemRandom().randrange(2 ** 32)
        end = time.monotonic() + seconds
        n = 0
        while True:
            s = (first + n) % 2 ** 32
            actions = draw(s, length)
            started = time.monotonic()
            name = f"sequence {s} ({len(actions)} actions)"
            try:
                failure = play(session, actions)
            except AssertionError as error:
                # A start, or the closing answer, that failed: shrinking would not tell more.
                print(f"{name} could not be played: {error}", flush=True)
                return False
            if failure:
                failed(session, name, actions, failure)
                return False
            print(f"{name}: agrees, {time.monotonic() - started:.1f} s", flush=True)
            n += 1
            if time.monotonic() > end:
                return True
    finally:
        if session.wine:
            session.wine.close()
        session.display.close()


def replay(actions):
    session = Session(96, accessible=not WINE)
    try:
        failure = play(session, actions, log=print)
        if failure:
            step, got, want = failure
            print(f"After step {step} the program shows\n  "
                  f"{json.dumps(got, ensure_ascii=False)}\nwhere the model has\n  "
                  f"{json.dumps(want, ensure_ascii=False)}")
            return False
        print("the program agrees with the model after every action")
        return True
    finally:
        if session.wine:
            session.wine.close()
        session.display.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("seconds", nargs="?", type=float, default=60)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--length", type=int, default=40)
    parser.add_argument("--replay")
    args = parser.parse_args()
    if args.replay is not None:
        ok = replay([a for a in args.replay.split(";") if a])
    else:
        ok = run(args.seconds, args.seed, args.length)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
