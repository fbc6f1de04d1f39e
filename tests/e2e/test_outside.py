"""Windows destroyed by another program (xdotool windowclose on GTK; under Wine a WM_DESTROY
sent from beside the program, as Windows lets no other program destroy a window): the main
window's going ends the program as a close does, with the lines it wrote and exit status 0,
even under a dialog; a dialog's going counts as dismissed. Nothing on standard error."""

import json
import unittest

from harness import BACKEND, AppTestCase, record

WINE = BACKEND == "wine"
MESSAGE_FIELD, REPORT_FIELD = "EditPolzahl", "EditCom"

# name, the field emptied and finished (None: no dialog), what is destroyed ("main" or
# "dialog"), the keys that answer a dialog left without its window, and every line written.
# A click into the pole field finishes the port field; the message's handler writes its line
# once the message is gone; the report leaves the port as it was, and Abort ends the program.
CASES = [
    ("main_window", None, "main", None, [record(com=3)]),
    ("main_window_under_the_message", MESSAGE_FIELD, "main", ["Return"],
     [record(com=1), record(com=1)]),
    ("main_window_under_the_report_answered_ok", REPORT_FIELD, "main", ["Return"], []),
    ("main_window_under_the_report_answered_abort", REPORT_FIELD, "main", ["Tab", "Return"],
     []),
    ("the_message", MESSAGE_FIELD, "dialog", None,
     [record(com=1), record(com=1), record(pole=4, com=1)]),
    ("the_report", REPORT_FIELD, "dialog", None, [record(com=7)]),
]


class DestroyedFromOutsideTest(AppTestCase):
    def setUp(self):
        # One program per case.
        pass

    def test_destroyed_from_outside(self):
        for name, field, destroyed, answer, lines in CASES:
            with self.subTest(name):
                app = self.start_app()
                try:
                    self.check(app, field, destroyed, answer, lines)
                finally:
                    app.kill()

    def check(self, app, field, destroyed, answer, lines):
        dialog = None
        if field is None:
            self.display.key("3", "Return")
        else:
            if field == MESSAGE_FIELD:
                app.click_control(field)
            self.display.key("ctrl+a", "BackSpace", "Return")
            dialog = app.dialog()
        if destroyed == "main":
            app.destroy_from_outside(app.window_to_destroy())
            if answer:
                app.answer_orphaned_dialog(dialog, answer)
            self.assertEqual(app.wait_exit(), 0)
        else:
            app.destroy_from_outside(app.dialog_to_destroy(dialog))
            app.dialog_gone(dialog)
            # Dismissed: the field that opened it takes keys again.
            self.display.key("4" if field == MESSAGE_FIELD else "7", "Return")
            self.assertEqual([app.state() for _ in lines], lines)
            self.assertTrue(app.no_state_pending())
            lines = []
            self.assertEqual(app.close(), 0)
        out = app.proc.stdout.read()
        self.assertEqual([json.loads(line) for line in out.splitlines()], lines)
        text = app.stderr.read().decode(errors="replace")
        for bad in ("CRITICAL", "WARNING", "rror"):
            self.assertNotIn(bad, text)


if __name__ == "__main__":
    unittest.main()
