"""Random sequences of user actions played on the real program and checked against a model of
the window's rules after every action: each field's text, the focused field's selection, the
focus, the state lines and the dialog open with its title, text, buttons, default button and
icon.

    python3 sequences.py SECONDS [--seed N] [--length N]   random sequences for SECONDS
    python3 sequences.py --replay 'ACTION;ACTION;...'       one sequence, as printed

MACHPARAM_BACKEND (gtk or wine), MACHPARAM_EXE, MACHPARAM_PPI (96 unless set) and, for Wine,
MACHPARAM_PROBE and MACHPARAM_WINEPREFIX as for the other suites. A seed names each sequence; a sequence that
fails is shrunk, printed step by step and as the command that replays it, and the run exits 1.

The model works on what the user does, as the window's rules are stated: a finished edit is
Enter in a field or the focus moving to the other field of the active window; X1 is clamped
to 2 to 12 and counts as the even number below, a text that is no number brings the message;
COM takes any number, a text that is no number brings the report, whose Abort ends the
program; entering a field by the keyboard or a first left click and the Enter key select its
whole text; Enter finishes the edit whatever Shift, Ctrl or Alt are held, and a key held for a
while does what it does at once. The model tracks the focused field's caret and selection
through the editing keys; where it cannot know them (after a click that places the caret, a
double click's word), the runner reads them from the program (AT-SPI's text interface on GTK,
EM_GETSEL through the probe on Wine), checking what the model does know: a click placed a
caret and selected nothing.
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
# The screen's density, as for the other suites.
PPI = int(os.environ.get("MACHPARAM_PPI", "96"))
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
# How long a held key stays down, in milliseconds.
HOLDS = (50, 150, 300)
# The keypad's keys without NumLock that the model predicts, as the action each one is; the
# arrows up and down and the page keys are left out (the toolkit may move the focus with
# them).
KEYPAD_WITHOUT_NUMLOCK = {"0": ("insert", "KP_Insert"), "1": ("end", "KP_End"),
                          "4": ("left", "KP_Left"), "5": ("begin", "KP_Begin"),
                          "6": ("right", "KP_Right"), "7": ("home", "KP_Home")}
# The keypad's keys by their keysym without NumLock: with it, the server makes them digits.
KEYPAD = {"0": "KP_Insert", "1": "KP_End", "2": "KP_Down", "3": "KP_Next", "4": "KP_Left",
          "5": "KP_Begin", "6": "KP_Right", "7": "KP_Home", "8": "KP_Up", "9": "KP_Prior"}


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
        # Each field's selection as [start, end] (the caret alone where they are equal), or
        # "placed" (a click placed the caret: nothing selected, the place read from the
        # program) or None (not known: read from the program). The window opens with the
        # focus in the first tab stop, COM, entered as by the keyboard.
        self.selection = {"X1": None, "COM": [0, 1]}
        self.focus = "COM"
        self.numlock = False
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
                    self.text["X1"], self.selection["X1"] = str(value), [0, 0]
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
        self.selection[field] = [0, len(self.text[field])]

    def caret(self, field):
        """The field's selection; one not known yet is taken as the caret at the end, which
        is where a sequence drawn ahead of its play finds it most often (the program's own is
        read before every action of a play)."""
        if not isinstance(self.selection[field], list):
            self.selection[field] = [len(self.text[field])] * 2
        return self.selection[field]

    def replace(self, field, inserted, before=0, after=0):
        """The selection, or where nothing is selected the before characters before the caret
        and the after characters after it, replaced by inserted, the caret after it."""
        start, end = self.caret(field)
        text = self.text[field]
        if start == end:
            start, end = max(0, start - before), min(len(text), end + after)
        self.text[field] = text[:start] + inserted + text[end:]
        self.selection[field] = [start + len(inserted)] * 2

    def move(self, field, by, extend=False):
        """An arrow key: the caret moves one character, and with Shift the selection grows.
        From a selection the caret's side is not known: the result is read."""
        start, end = self.caret(field)
        if start != end:
            self.selection[field] = None
            return
        to = min(max(0, start + by), len(self.text[field]))
        self.selection[field] = sorted((start, to)) if extend else [to, to]

    def move_focus(self, to, by_click=None):
        """The focus goes to the other field: the field left finishes its edit; the field
        entered has its whole text selected when entered by the keyboard or by a left click
        (at the release, or once the dialog the edit opened has closed)."""
        left, self.focus = self.focus, to

        def entered():
            if by_click in (None, "left"):
                self.select(to)
            else:
                self.selection[to] = None
        self.finish(left, entered)

    def answer(self, how):
        """The open dialog answered: Abort, and Tab then Space in the report (which moves from
        OK to Abort), end the program; everything else is OK."""
        closed, self.dialog = self.dialog, None
        if how == "abort" or (how == "tab+space" and closed[0] == "report"):
            self.running = False
        else:
            closed[2]()

    # The actions, as (name, argument): each changes the model as the rules say.
    def apply(self, action):
        kind, _, arg = action.partition(":")
        if self.dialog:
            assert kind == "answer", action
            self.answer(arg.partition(":")[0])
            return
        field = self.focus
        if kind == "held":
            # A key held for a while does what it does when pressed and released at once.
            self.apply(arg.partition(":")[2])
        elif kind == "digit":
            self.replace(field, arg)
        elif kind == "kp":
            if self.numlock:
                self.replace(field, arg)
            else:
                self.apply(KEYPAD_WITHOUT_NUMLOCK[arg][0])
        elif kind == "numlock":
            self.numlock = not self.numlock
        elif kind == "backspace":
            self.replace(field, "", before=1)
        elif kind == "delete":
            self.replace(field, "", after=1)
        elif kind == "shift+delete":
            # A cut of the selection; with none, Windows deletes the character before the
            # caret and GTK nothing.
            self.replace(field, "", before=1 if WINE else 0)
        elif kind in ("other", "escape", "ctrl", "ctrl+insert", "begin", "insert"):
            pass  # the filter discards their characters, or they change nothing
        elif kind == "ctrl+a":
            self.select(field)
        elif kind == "end":
            self.selection[field] = [len(self.text[field])] * 2
        elif kind == "home":
            self.selection[field] = [0, 0]
        elif kind in ("left", "right", "shift+left", "shift+right"):
            self.move(field, -1 if kind.endswith("left") else 1, kind.startswith("shift"))
        elif kind in ("tab", "shift+tab"):
            if field == "X1":
                self.move_focus("COM")
        elif kind in ("enter", "kp_enter"):
            # Whatever Shift, Ctrl or Alt are held.
            self.finish(field, lambda: self.select(field) if self.running else None)
        elif kind == "paste":
            self.replace(field, arg)
        elif kind == "click":
            button, _, target = arg.partition(":")
            # The runner's empty primary selection, offered before a middle click, leaves the
            # field's own selection as it was.
            if target in FIELDS:
                if target == field:
                    # A later left click places the caret; the others leave it to be read.
                    self.selection[field] = "placed" if button == "left" else None
                else:
                    self.move_focus(target, by_click=button)
        elif kind == "clicks":
            # Quick repeated left clicks: the first enters a field as a click does, the next
            # select a word or the line.
            target = arg.partition(":")[2]
            if target in FIELDS:
                if target != field:
                    self.move_focus(target, by_click="left")
                self.selection[target] = None
        elif kind == "again":
            # A left click, a key and a second click at the same place within the
            # double-click time: a click like the first where the key took the focus away
            # (Windows sends it as a double click), else the double click's word.
            key, _, target = arg.partition(":")
            self.apply("click:left:" + target)
            self.apply(key)
            if self.focus == target:
                self.selection[target] = None
            else:
                self.apply("click:left:" + target)
        elif kind == "menu":
            # A right click, then Escape: the focus moves as for a middle click.
            if arg == field:
                self.selection[field] = None
            else:
                self.move_focus(arg, by_click="right")
        elif kind == "away":
            pass  # no edit is finished when the window becomes inactive
        elif kind in ("close", "alt+f4"):
            self.running = False
        else:
            raise ValueError(action)

    def choices(self):
        """The actions the model can predict in this state."""
        if self.dialog:
            answers = ["answer:enter", "answer:kp_enter", "answer:escape", "answer:ok",
                       "answer:close", "answer:space", "answer:tab+space", "answer:alt+o",
                       "answer:alt+f4"]
            answers += [f"answer:enter:{ms}" for ms in HOLDS]
            if self.dialog[0] == "report":
                answers.append("answer:abort")
            return answers
        out = ["other:" + k for k in OTHER_KEYS] + [
            "ctrl+a", "end", "home", "left", "right", "shift+left", "shift+right", "delete",
            "shift+delete", "ctrl+insert", "tab", "shift+tab", "enter", "kp_enter", "escape",
            "away", "close", "alt+f4", "numlock", "backspace"]
        out += ["ctrl:" + k for k in "cvxz"]
        out += [f"{enter}:{m}" for enter in ("enter", "kp_enter") for m in ("shift", "ctrl",
                                                                              "alt")]
        out += ["digit:" + d for d in "0123456789"]
        out += ["kp:" + d for d in ("0123456789" if self.numlock else KEYPAD_WITHOUT_NUMLOCK)]
        out += [f"held:{ms}:{key}" for ms in HOLDS for key in ("enter", "kp_enter", "digit:5",
                                                               "backspace")]
        out += ["paste:" + p for p in PASTES]
        targets = ["X1", "COM", "labelX1", "labelCOM", "area"]
        out += ["click:" + b + ":" + t for b in ("left", "middle", "right") for t in targets[2:]]
        out += ["click:left:" + t for t in FIELDS]
        other = "COM" if self.focus == "X1" else "X1"
        # Quick repeated clicks into the other field only where leaving this one opens no
        # dialog: the dialog would take the later clicks.
        leaves_quietly = read_int(self.text[self.focus]) is not None
        out += [f"clicks:{n}:{t}" for n in (2, 3) for t in targets
                if t != other or leaves_quietly]
        # Not where the click or the key opens a dialog, which would take the second click.
        if (self.focus == "X1" or leaves_quietly) and read_int(self.text["X1"]) is not None:
            out += [f"again:{key}:{t}" for key in ("tab", "shift+tab") for t in FIELDS]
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
            if leaves_quietly:
                out.append("menu:" + other)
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
        self.last_click = {}  # (where, when) of the last click on each target
        # The keypad's NumLock belongs to the display, which outlives a run: off at the start.
        if getattr(self.display, "numlock", False):
            self.numlock()

    def point(self, target):
        """Where a click on target goes: 6 pixels right of the last click on it when that was
        a moment ago, so that separate clicks are never a double click (5 pixels apart at most
        on GTK, 2 on Windows). The last click on the target, not the last click: GTK's entry
        counts its own clicks, and one elsewhere in between does not reset its count."""
        ppi = self.display.ppi
        if target == "area":
            x, y = (scaled(v, ppi) for v in EMPTY_AREA)
        else:
            left, top, width, height = (scaled(v, ppi) for v in CONTROLS[CONTROL_OF[target]])
            x, y = left + width // 2, top + min(6, height // 2)
        where = (self.app.origin[0] + x, self.app.origin[1] + y)
        last, when = self.last_click.get(target, (None, 0))
        if last == where and time.monotonic() - when < 2:
            where = (where[0] + 6, where[1])
        return where

    def click(self, target, button=1, times=1):
        where = self.point(target)
        self.display.move(*where)
        self.display.run("xdotool", "click", "--repeat", str(times), "--delay", "60",
                         str(button))
        self.last_click[target] = (where, time.monotonic())

    def numlock(self):
        self.display.run("xdotool", "key", "Num_Lock")
        self.display.numlock = not getattr(self.display, "numlock", False)

    def hold(self, key, ms):
        self.display.run("xdotool", "keydown", key, "sleep", str(int(ms) / 1000), "keyup", key)

    # The actions that are one key, by the key's name.
    ONE_KEY = {"backspace": "BackSpace", "escape": "Escape", "ctrl+a": "ctrl+a", "end": "End",
               "home": "Home", "left": "Left", "right": "Right", "shift+left": "shift+Left",
               "shift+right": "shift+Right", "delete": "Delete", "shift+delete": "shift+Delete",
               "ctrl+insert": "ctrl+Insert", "tab": "Tab", "shift+tab": "shift+Tab",
               "enter": "Return", "kp_enter": "KP_Enter", "alt+f4": "alt+F4"}
    HELD = {"enter": "Return", "kp_enter": "KP_Enter", "digit:5": "5", "backspace": "BackSpace"}

    def play(self, action, ends=False):
        kind, _, arg = action.partition(":")
        key = self.display.key
        if kind == "answer":
            self.answer(arg, ends)
        elif kind in ("digit", "other"):
            key(arg)
        elif kind == "kp":
            # Without --clearmodifiers, which would take NumLock off for the key.
            self.display.run("xdotool", "key", KEYPAD[arg])
        elif kind == "numlock":
            self.numlock()
        elif kind == "held":
            ms, _, held = arg.partition(":")
            self.hold(self.HELD[held], ms)
        elif kind == "ctrl":
            if arg == "v":
                # Something to paste, were Ctrl+V to paste.
                self.display.set_clipboard(b"5")
            key("ctrl+" + arg)
        elif kind in ("enter", "kp_enter") and arg:
            key(arg + "+" + self.ONE_KEY[kind])
        elif kind in self.ONE_KEY:
            key(self.ONE_KEY[kind])
        elif kind == "paste":
            self.display.set_clipboard(arg.encode())
            key("shift+Insert")
        elif kind == "click":
            button, _, target = arg.partition(":")
            if button == "middle" and not WINE:
                self.offer_empty_primary()
            self.click(target, {"left": 1, "middle": 2, "right": 3}[button])
        elif kind == "clicks":
            times, _, target = arg.partition(":")
            self.click(target, times=int(times))
        elif kind == "again":
            key, _, target = arg.partition(":")
            where = self.point(target)
            self.display.move(*where)
            # One command, so that the second click follows within the double-click time.
            self.display.run("xdotool", "click", "1", "key", self.ONE_KEY[key], "click", "1")
            self.last_click[target] = (where, time.monotonic())
        elif kind == "menu":
            self.click(arg, button=3)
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

    def answer(self, how, ends=False):
        dialog = self.app.dialog()
        how, _, ms = how.partition(":")
        keys = {"enter": ["Return"], "kp_enter": ["KP_Enter"], "escape": ["Escape"],
                "space": ["space"], "tab+space": ["Tab", "space"], "alt+o": ["alt+o"],
                "alt+f4": ["alt+F4"]}
        if ms:
            self.hold(keys[how][0], ms)
        elif how in keys:
            self.display.key(*keys[how])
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
        if not ends:
            self.app.dialog_gone(dialog)

    def buttons(self, dialog):
        if WINE:
            return self.app.dialog_buttons(dialog)
        return harness.accessible().dialog_contents(self.app.proc.pid)[1]

    def dialog_shown(self):
        """The open dialog's title, text, buttons (with "&" before the mnemonic), default
        button and whether it shows an icon; None when none is open."""
        keys = ("title", "text", "buttons", "default", "icon")
        if WINE:
            _, found = self.app._dialog_window()
            if not found:
                return None
            shown = self.app.dialog_contents(str(found["x11"]))
            return {k: shown[k] for k in keys}
        details = harness.accessible().dialog_details(self.app.proc.pid)
        if details is None:
            return None
        details["text"] = "\n".join(details["labels"])
        return {k: details[k] for k in keys}

    def fields(self):
        """Each field's text, the focused field (None while the window is not active) and
        its selection."""
        if WINE:
            form = self.app.form()
            children = sorted((c for c in form["children"] if c["class"].lower() == "edit"),
                              key=lambda c: c["rect"][0])
            texts = {"X1": children[0]["text"], "COM": children[1]["text"]}
            focused = next(((f, c) for f, c in zip(FIELDS, children)
                            if c["hwnd"] == form["focus"]), (None, None))
            return texts, focused[0], focused[1] and focused[1]["selection"]
        found = harness.accessible().fields(self.app.proc.pid)
        texts = {"X1": found["X1:"]["text"], "COM": found["COM:"]["text"]}
        focus = next((f for f in FIELDS if found[f + ":"]["focused"]), None)
        return texts, focus, focus and found[focus + ":"]["selection"]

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
        passes; (what it showed, what the model has). A selection the model leaves to the
        program is taken from it once the rest agrees."""
        want = expected(model)
        end = time.monotonic() + DEADLINE
        while True:
            got = self.observe(model)
            if agrees(got, want):
                if "selection" in want:
                    model.selection[model.focus] = got["selection"]
                    want["selection"] = got["selection"]
                return got, want
            if time.monotonic() > end:
                return got, want
            time.sleep(0.02)

    def observe(self, model):
        if not model.running:
            code = self.app.wait_exit()
            return {"exit": code, "lines": self.drain()}
        got = {"lines": self.drain(), "dialog": self.dialog_shown()}
        if got["dialog"] is None:
            got["texts"], got["focus"], selection = self.fields()
            if selection is not None:
                got["selection"] = selection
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
    want = {"lines": list(model.lines), "dialog": None}
    if model.dialog:
        report = model.dialog[0] == "report"
        want["dialog"] = {"title": "machparam", "text": model.dialog[1],
                          "buttons": ["&OK", "Abort"] if report else ["&OK"], "default": [0],
                          "icon": report}
    if not model.dialog:
        want["texts"] = dict(model.text)
        want["focus"] = model.focus
        want["selection"] = model.selection[model.focus]
    return want


def agrees(got, want):
    """Whether what the program shows is what the model has: a selection the model does not
    know is any, one a click placed is a caret with nothing selected."""
    rest = {k: v for k, v in got.items() if k != "selection"}
    if rest != {k: v for k, v in want.items() if k != "selection"}:
        return False
    if "selection" not in want:
        return True
    shown, kept = got.get("selection"), want["selection"]
    if kept is None:
        return True
    if kept == "placed":
        return shown is not None and shown[0] == shown[1]
    return shown == kept


class Drawn:
    """The sequence a seed names, drawn while it plays from what the model can predict in the
    state the program is in (a selection read from it among that state)."""

    def __init__(self, seed, length):
        self.rng = random.Random(seed)
        self.length = length
        self.actions = []

    def __call__(self, model):
        if not model.running or len(self.actions) >= self.length:
            return None
        while True:
            action = self.rng.choice(model.choices())
            # Closing ends the sequence: drawn a fifth as often as the rest.
            if action in ("close", "alt+f4") and self.rng.random() > 0.2:
                continue
            self.actions.append(action)
            return action


def play(session, actions, log=None):
    """Plays the actions, a list or a Drawn; returns None when the program agreed with the
    model after each, else (the step, what the program showed, what the model has)."""
    model = Model()
    runner = Runner(session)
    listed = iter(actions) if isinstance(actions, list) else None
    try:
        failure = _play(runner, model, actions, listed, log)
        if failure:
            # What the program was doing when it failed: its exit status, the last lines of
            # its standard error and, under Wine, its windows.
            step, got, want = failure
            return step, dict(got, program=runner.app.why()), want
        return None
    finally:
        runner.close()


def _play(runner, model, actions, listed, log):
    got, want = runner.observed(model)
    if not agrees(got, want):
        return 0, got, want
    step = 0
    while model.running:
        action = next(listed, None) if listed else actions(model)
        if action is None:
            break
        step += 1
        if action not in model.choices():
            if log:
                log(f"{step:4}. {action} (left out: the model cannot predict it here)")
            continue
        model.apply(action)
        try:
            runner.play(action, ends=not model.running)
        except AssertionError as error:
            # An action that could not be carried out (a dialog or menu that never came).
            return step, {"error": str(error)}, expected(model)
        got, want = runner.observed(model)
        if log:
            log(f"{step:4}. {action}")
        if not agrees(got, want):
            return step, got, want
    # The end: an open dialog answered, then the close box.
    for action in ("answer:ok", "close"):
        if model.running and action in model.choices():
            model.apply(action)
            runner.play(action)
            got, want = runner.observed(model)
            if not agrees(got, want):
                return step + 1, got, want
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
                   ("MACHPARAM_BACKEND", "MACHPARAM_EXE", "MACHPARAM_PPI", "MACHPARAM_PROBE",
                    "MACHPARAM_WINEPREFIX") if k in os.environ)
    here = os.path.dirname(os.path.abspath(__file__))
    return (f"{env} {sys.executable} -B {os.path.join(here, 'sequences.py')} --replay "
            + shlex.quote(";".join(actions)))


def failed(session, name, actions, failure):
    """Prints the failure shrunk, with a replay line only for a sequence that failed once more
    when replayed: the shrunk one, else the whole one."""
    print(f"{name} fails at step {failure[0]}; shrinking it", flush=True)
    small = shrink(session, actions)
    whole = playable(actions)
    for candidate in (small, whole) if small != whole else (whole,):
        again = play(session, candidate)
        if again:
            if candidate is small:
                print(f"Shrunk to {len(small)} actions:")
            else:
                print(f"The shrunk sequence agreed when replayed; the whole {len(whole)}:")
            for i, action in enumerate(candidate, 1):
                print(f"{i:4}. {action}")
            describe(again)
            print("Replay it with:\n  " + replay_command(candidate), flush=True)
            return
    print("Replayed, the sequence agreed with the model: the failure does not come back, so "
          "there is no replay line. What the first play showed:")
    describe(failure)


def describe(failure):
    step, got, want = failure
    print(f"After step {step} the program shows\n  {json.dumps(got, ensure_ascii=False)}\n"
          f"where the model has\n  {json.dumps(want, ensure_ascii=False)}", flush=True)


def run(seconds, seed=None, length=40):
    """Random sequences for about SECONDS; True when every one agreed with the model."""
    session = Session(PPI, accessible=not WINE)
    try:
        first = seed if seed is not None else random.SystemRandom().randrange(2 ** 32)
        end = time.monotonic() + seconds
        n = 0
        while True:
            s = (first + n) % 2 ** 32
            drawn = Drawn(s, length)
            started = time.monotonic()
            try:
                failure = play(session, drawn)
            except AssertionError as error:
                # A start, or the closing answer, that failed: shrinking would not tell more.
                print(f"sequence {s} ({len(drawn.actions)} actions) could not be played: {error}",
                      flush=True)
                return False
            actions = drawn.actions
            name = f"sequence {s} ({len(actions)} actions)"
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
    session = Session(PPI, accessible=not WINE)
    try:
        failure = play(session, actions, log=print)
        if failure:
            describe(failure)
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
