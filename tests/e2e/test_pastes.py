"""Huge and strange pastes into both fields: the outcome of finishing the edit, the text of
any dialog read back as shown, the window still answering keys, and a clean exit. The GTK
build's dialogs are read through AT-SPI, the Windows build's (under Wine) through the probe."""

import contextlib
import os
import re
import time
import unittest

from harness import BACKEND, SCREEN, App, Session, WineApp, record, report

MESSAGE = "Fehler: keine Zahl eingegeben"
MIB = 1 << 20
WINE = BACKEND == "wine"
# A GTK entry holds at most this many bytes of text, a Win32 edit control that was given no
# limit this many characters under Wine; a longer paste is cut to it.
ENTRY_LIMIT = 30000 if WINE else 65534
# The next keystroke must be handled within this; far above the few milliseconds it takes.
RESPONSIVE = 1.0


def as_pasted(shown):
    """The field's text after the paste as this build's field takes it: a single-line Win32
    edit control takes a text's first line."""
    return re.split("[\r\n]", shown)[0] if WINE and shown is not None else shown


CONTROL = "".join(chr(c) for c in range(1, 32) if c != 9) + "\x7f"

# name, bytes offered on the clipboard, the field's text afterwards, the value it stands for
# (None: no number). Invalid UTF-8 is refused by the toolkit's paste: the field keeps its text.
CASES = [
    ("digits_1mib", b"7" * MIB, "7" * ENTRY_LIMIT, None),
    ("letters_1mib", b"q" * MIB, "q" * ENTRY_LIMIT, None),
    # Leading zeros keep the value 7: only the length refuses it.
    ("number_300_bytes", b"0" * 299 + b"7", "0" * 299 + "7", None),
    ("invalid_utf8", b"7\xff\xfe", None, None),
    ("format_directives", b"%s%n%x", "%s%n%x", None),
    ("markup", b"<b>x</b>", "<b>x</b>", None),
    ("mnemonics", b"&&_", "&&_", None),
    ("control_characters", (CONTROL + "7").encode(), CONTROL + "7", None),
    # Tabs are the one kind of white space allowed before a number.
    ("tabs_before_a_number", b"\t\t7", "\t\t7", 7),
]


class PasteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = Session(int(os.environ.get("MACHPARAM_PPI", "96")), accessible=True)
        cls.display = cls.session.display

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    @contextlib.contextmanager
    def start(self, case):
        if WINE and case == "invalid_utf8":
            self.skipTest("Win32's clipboard holds UTF-16 text: there are no bytes that are "
                          "not UTF-8 to paste")
        # One program per case, gone before the next starts: windows are found by class.
        app = (WineApp if WINE else App)(self.session, os.environ["MACHPARAM_EXE"])
        try:
            yield app
        finally:
            app.kill()

    def answer_dialog(self, app, labels, buttons):
        dialog = app.dialog()
        if WINE:
            contents = app.dialog_contents(dialog)
            self.assertEqual(([contents["text"]], contents["literal"]), (labels, True))
            shown = app.dialog_buttons(dialog)
            self.assertEqual([name for name, _ in shown], ["&" + b for b in buttons[:1]] +
                             buttons[1:])
        else:
            from accessible import dialog_contents
            contents = dialog_contents(app.proc.pid)
            self.assertIsNotNone(contents)
            self.assertEqual(contents[0], labels)
            shown = contents[1]
            self.assertEqual([name for name, _ in shown], buttons)
        # However long the text, every button can be seen and clicked.
        for name, (x, y, width, height) in shown:
            self.assertTrue(0 <= x and x + width <= SCREEN[0] and 0 <= y and
                            y + height <= SCREEN[1], f"{name} at {(x, y, width, height)}")
        self.display.key("Return")
        app.dialog_gone(dialog)

    def next_keystroke(self, app):
        """A new valid entry right after the case is taken at once."""
        self.display.key("ctrl+a", "5", "Return")
        return app.state(deadline=RESPONSIVE)

    def test_pole_count_field(self):
        for name, data, shown, value in CASES:
            shown = as_pasted(shown)
            with self.subTest(name), self.start(name) as app:
                app.click_control("EditPolzahl")
                self.assertEqual(app.state(), record(com=1))
                app.paste(data)
                self.display.key("Return")
                if shown is None:
                    # Nothing pasted: the default text "2" is read.
                    self.assertEqual(app.state(), record(com=1, pole=2))
                elif value is None:
                    self.answer_dialog(app, [MESSAGE], ["OK"])
                    self.assertEqual(app.state(), record(com=1))
                else:
                    self.assertEqual(app.state(), record(com=1, pole=value // 2 * 2))
                self.assertEqual(app.field_text(), "2" if shown is None else shown)
                self.assertEqual(self.next_keystroke(app), record(com=1, pole=4))
                self.assertEqual(app.close(), 0)

    def test_port_field(self):
        for name, data, shown, value in CASES:
            shown = as_pasted(shown)
            with self.subTest(name), self.start(name) as app:
                app.paste(data)
                self.display.key("Return")
                if shown is None:
                    self.assertEqual(app.state(), record(com=1))
                elif value is None:
                    self.answer_dialog(app, [report(shown)], ["OK", "Abort"])
                    self.assertTrue(app.no_state_pending())
                else:
                    self.assertEqual(app.state(), record(com=value))
                self.assertEqual(app.field_text(), "1" if shown is None else shown)
                self.assertEqual(self.next_keystroke(app), record(com=5))
                self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
