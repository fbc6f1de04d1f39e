"""A real input method: ibus with its anthy (Japanese) and hangul (Korean) engines, in the
display's own D-Bus session. The GTK build talks to it through GTK's ibus module, the Windows
build under Wine through XIM. What a composition does to the fields and the record, read
through the fields' accessible texts and the state lines."""

import json
import os
import subprocess
import unittest

from harness import BACKEND, DEADLINE, App, LineReader, Session, WineApp, record, wait_until
from test_accessibility import AtSpi, Msaa

# The engines are programs of the system's own python3 (their bindings live there).
SYSTEM_PATH = "/usr/bin:/bin"

# ibus's panel, in place of the desktop's: it prints each place the focused field's input
# context gives for the candidate window, as x, y, width, height on the screen.
PANEL = """
import json
from gi.repository import GLib, IBus
IBus.init()
bus = IBus.Bus()
class Panel(IBus.PanelService):
    def do_set_cursor_location(self, x, y, width, height):
        print(json.dumps([x, y, width, height]), flush=True)
panel = Panel(connection=bus.get_connection(), object_path=IBus.PATH_PANEL)
bus.request_name(IBus.SERVICE_PANEL, 0)
print("ready", flush=True)
GLib.MainLoop().run()
"""


ANTHY = "org.freedesktop.ibus.engine.anthy.common"
ENGINES = {
    "anthy": (ANTHY, [("input-mode", "0"), ("behavior-on-focus-out", "0")]),
    "anthy-commit": (ANTHY, [("input-mode", "0"), ("behavior-on-focus-out", "1")]),
    "hangul": ("org.freedesktop.ibus.engine.hangul",
               [("initial-input-mode", "hangul"), ("hangul-keyboard", "2")]),
}


def wine_version():
    """Wine's (major, minor) version."""
    out = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout
    major, minor = out.strip().removeprefix("wine-").split()[0].split(".")[:2]
    return int(major), int(minor)


# Wine 8 keeps an X input method's composition out of Win32 altogether: no WM_IME_COMPOSITION
# until the commit, so neither CPS_COMPLETE nor CPS_CANCEL (whose XIM reset ibus ignores) can
# reach it, and it commits into whichever field has the focus then.
WINE_KEEPS_COMPOSITION = ("Wine 8 tells the program nothing of an XIM composition before it "
                          "commits: it cannot be completed or cancelled when a field loses the "
                          "focus")


class InputMethod:
    """ibus-daemon with its XIM bridge and a panel of ours, on the session's display and bus."""

    def __init__(self, session):
        display = session.display
        if display.bus is None:
            display._start_bus()
        self.env = dict(display.env, PATH=SYSTEM_PATH + ":" + os.environ.get("PATH", ""))
        self.daemon = subprocess.Popen(
            ["ibus-daemon", "--xim", "--panel=disable", "--replace"], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: {"anthy", "hangul"} <= self._engines(), "ibus and its engines")
        wait_until(lambda: "@server=ibus" in self._run("xprop", "-root", "XIM_SERVERS"),
                   "ibus's XIM server")
        self.panel = subprocess.Popen(["python3", "-c", PANEL], env=self.env,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.places = LineReader(self.panel.stdout)
        assert self.places.line(DEADLINE, "no panel", "the panel ended") == b"ready"
        # How each build reaches it.
        for env in (display.env, session.wine.env if session.wine else {}):
            env.update(GTK_IM_MODULE="ibus", XMODIFIERS="@im=ibus")

    def _run(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                              check=False).stdout

    def _engines(self):
        return {line.split()[0] for line in self._run("ibus", "list-engine").splitlines()
                if line.startswith("  ")}

    def use(self, engine):
        """The engine for the next program, in a starting mode set here, never assumed: anthy
        in hiragana, its composition dropped on focus out (its default) or committed
        ("anthy-commit"); hangul typing hangul on the 2-set keyboard."""
        schema, keys = ENGINES[engine]
        for key, value in keys:
            subprocess.run(["gsettings", "set", schema, key, value], env=self.env, check=True)
        name = engine.partition("-")[0]
        self._run("ibus", "engine", name)
        wait_until(lambda: self._run("ibus", "engine").strip() == name, "the engine " + name)

    def place(self):
        """The latest place given for the candidate window."""
        latest = None
        while latest is None or self.places.pending():
            latest = json.loads(self.places.line(DEADLINE, "no place for the candidate window",
                                                 "the panel ended"))
        return latest

    def close(self):
        for proc in (self.panel, self.daemon):
            proc.terminate()
            try:
                proc.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                proc.kill()


# Composing in one field, then an action. "keys" are xdotool key names typed into the field
# (after Ctrl+A, so that its whole text is selected), "then" what follows: "click" the other
# field, or keys. Each row gives both fields' texts afterwards and the records written, in
# order, from the first key on.
X1, COM = "EditPolzahl", "EditCom"
VK_RETURN = 0x0D
# In hiragana a digit composes its full-width form: F10 makes it the plain digit, the first
# Enter commits it and the second finishes the edit.
DIGIT_5 = ["5", "F10", "Return", "Return"]
CASES = [
    # A committed character that the filter refuses never reaches the field: its text stays,
    # as the Enter that finishes the edit shows, and so does its selection, which the digit
    # typed next replaces.
    ("hangul: a refused syllable committed over the selection", "hangul", COM,
     ["g", "k", "s"], ["Return"],
     {"X1:": "2", "COM:": "1"}, [record(com=1)], None),
    ("anthy: a refused kana committed over the selection", "anthy", X1,
     ["k", "a"], ["Return", "Return"],
     {"X1:": "2", "COM:": "1"}, [record(pole=2, com=1)], None),
    ("anthy: a refused full-width digit committed over the selection", "anthy", COM,
     ["7"], ["Return", "Return"],
     {"X1:": "2", "COM:": "1"}, [record(com=1)], None),
    ("anthy: the selection kept after a refused kana", "anthy", X1,
     ["k", "a"], ["Return"] + DIGIT_5,
     {"X1:": "5", "COM:": "1"}, [record(pole=4, com=1)], None),
    # The Enter that commits the composition finishes nothing; the next one does.
    ("anthy: the commit Enter", "anthy", X1,
     ["3", "4", "F10"], ["Return", "Return"],
     {"X1:": "12", "COM:": "1"}, [record(pole=12, com=1)], None),
    ("anthy: Escape cancels the composition", "anthy", COM,
     ["3", "4"], ["Escape", "Return"],
     {"X1:": "2", "COM:": "1"}, [record(com=1)], None),
    # A composition pending when the field loses the focus is completed into it, before its
    # editing-done, and never reaches the other field; once, also where the engine commits it
    # itself.
    ("anthy: X1 left by a click on COM", "anthy", X1,
     ["3", "4", "F10"], "click",
     {"X1:": "12", "COM:": "1"}, [record(pole=12, com=1)], WINE_KEEPS_COMPOSITION),
    ("anthy: COM left by a click on X1", "anthy", COM,
     ["5", "6", "F10"], "click",
     {"X1:": "2", "COM:": "56"}, [record(com=56)], WINE_KEEPS_COMPOSITION),
    ("anthy committing on focus out: COM left by a click on X1", "anthy-commit", COM,
     ["5", "6", "F10"], "click",
     {"X1:": "2", "COM:": "56"}, [record(com=56)], WINE_KEEPS_COMPOSITION),
    ("hangul: X1 left by Tab", "hangul", X1,
     ["g", "k", "s"], ["Tab"],
     {"X1:": "2", "COM:": "1"}, [record(pole=2, com=1)], None),
    ("hangul: COM left by a click on X1", "hangul", COM,
     ["g", "k", "s"], "click",
     {"X1:": "2", "COM:": "1"}, [record(com=1)], None),
]


class InputMethodTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = Session(96, accessible=BACKEND == "gtk")
        cls.addClassCleanup(cls._close_session)
        cls.display = cls.session.display
        cls.ime = InputMethod(cls.session)

    @classmethod
    def _close_session(cls):
        if getattr(cls, "ime", None):
            cls.ime.close()
        cls.session.close()

    def start(self, engine):
        self.ime.use(engine)
        kind = WineApp if BACKEND == "wine" else App
        app = kind(self.session, os.environ["MACHPARAM_EXE"])
        self.addCleanup(app.kill)
        reader = (Msaa if BACKEND == "wine" else AtSpi)(app)
        wait_until(lambda: len(reader.fields()) == 2, "the fields")
        return app, reader

    def texts(self, reader):
        return {name: field["text"] for name, field in reader.fields().items()}

    def enter(self, app, reader, control):
        """Puts the focus into the field, its whole text selected; returns the records its
        entering wrote."""
        name = "X1:" if control == X1 else "COM:"
        if control == X1:
            app.click_control(X1)
            written = [app.state()]
        else:
            written = []
            # A fresh Wine window may not hold the keyboard focus until it is clicked.
            if BACKEND == "wine":
                app.click_control(COM)
        wait_until(lambda: reader.fields()[name]["focused"], "the focus in " + name)
        self.display.key("ctrl+a")
        return written

    def test_a_composition_stays_in_its_field(self):
        for title, engine, control, keys, then, texts, records, on_wine in CASES:
            with self.subTest(title):
                if on_wine and BACKEND == "wine":
                    self.skipTest(on_wine)
                app, reader = self.start(engine)
                try:
                    self.play(app, reader, control, keys, then, texts, records)
                finally:
                    app.kill()

    def keys(self, keys):
        # One at a time, as typed: an input method server takes each key in turn.
        for key in keys:
            self.display.key(key)

    def play(self, app, reader, control, keys, then, texts, records):
        written = self.enter(app, reader, control)
        self.keys(keys)
        if then == "click":
            other = "COM:" if control == X1 else "X1:"
            app.click_control(COM if control == X1 else X1)
            wait_until(lambda: reader.fields()[other]["focused"], "the focus in " + other)
        elif BACKEND == "wine" and then[-1] == "Return":
            # ibus answers an Enter it passes on later than it lets the key's release through:
            # on a busy machine the release of xdotool's instant keystroke reached Wine before
            # the press, and the program, which finishes an edit on the release after a press
            # in the field, saw no Enter at all. Released once Wine holds the press, as a
            # typist's Enter is.
            self.keys(then[:-1])
            self.display.run("xdotool", "keydown", "Return")
            wait_until(lambda: app.wine.key_down(VK_RETURN), "Wine to hold the Enter down")
            self.display.run("xdotool", "keyup", "Return")
        else:
            self.keys(then)
        wait_until(lambda: self.texts(reader) == texts,
                   f"the texts {texts} (they are {self.texts(reader)})")
        while len(written) < len(records) + (control == X1):
            written.append(app.state())
        self.assertEqual(written[1:] if control == X1 else written, records)
        self.assertTrue(app.no_state_pending())
        self.assertEqual(app.close(), 0)

    def test_the_candidate_window_opens_at_the_field(self):
        if BACKEND == "wine" and wine_version() < (10, 0):
            self.skipTest("Wine before 10 gives the X input method no place for its windows "
                          "(ImmSetCandidateWindow's notice is a stub): it opens them at the "
                          "window's corner")
        app, reader = self.start("anthy")
        self.enter(app, reader, X1)
        self.display.key("3", "4", "space")
        x, y, _, height = self.ime.place()
        left, top, width, field_height = app.control_rect(X1)
        field_x, field_y = app.origin[0] + left, app.origin[1] + top
        # The place the candidate window opens below: the field's left part, at its height.
        self.assertTrue(field_x <= x < field_x + width and field_y <= y + height <=
                        field_y + 2 * field_height, f"the candidate window at {x}, {y} + "
                        f"{height}, the field at {field_x}, {field_y}")
        self.display.key("Escape", "Escape")
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
