"""Finishing an edit: the pole count, the port number and the record they update."""

import subprocess
import unittest

from harness import SCREEN, AppTestCase, record, report, wait_until

MESSAGE = "Fehler: keine Zahl eingegeben"


class PoleCountTest(AppTestCase):
    def setUp(self):
        super().setUp()
        # Leaving the port field for the pole field finishes the port field's edit.
        self.app.click_control("EditPolzahl")
        self.assertEqual(self.app.state(), record(com=1))

    def enter_pole_text(self, text, typed=False):
        if typed:
            self.display.key("ctrl+a")
            self.display.type(text)
        else:
            self.app.paste(text)
        self.display.key("Return")

    def test_seven_counts_as_six_and_keeps_its_text(self):
        self.enter_pole_text("7", typed=True)
        self.assertEqual(self.app.state(), record(com=1, pole=6))
        self.assertEqual(self.app.field_text(), "7")
        self.close_app()

    def test_values_are_clamped_and_the_field_rewritten(self):
        cases = [("0", "2", 2), ("1", "2", 2), ("13", "12", 12), ("99", "12", 12),
                 ("-5", "2", 2), ("0x10", "12", 12), (" 7", " 7", 6), ("$C", "$C", 12),
                 ("007", "007", 6), ("2147483647", "12", 12)]
        for text, shown, pole in cases:
            with self.subTest(text=text):
                self.enter_pole_text(text)
                self.assertEqual(self.app.state(), record(com=1, pole=pole))
                self.assertEqual(self.app.field_text(), shown)
        self.close_app()

    def test_text_that_is_no_number_brings_the_message_and_changes_nothing(self):
        self.enter_pole_text("8", typed=True)
        self.assertEqual(self.app.state(), record(com=1, pole=8))
        for text in ("", "7 ", "12345678901", "2147483648", "%s&_<b>"):
            with self.subTest(text=text):
                self.enter_pole_text(text)
                dialog = self.app.dialog()
                self.assert_dialog(dialog, MESSAGE, ["&OK"], icon=False)
                # Enter dismisses the message; its release must not reopen it.
                self.display.key("Return")
                self.app.dialog_gone(dialog)
                self.assertEqual(self.app.state(), record(com=1, pole=8))
                self.assertTrue(self.app.no_state_pending())
        self.close_app()

    def test_escape_dismisses_the_message(self):
        self.enter_pole_text("")
        self.app.dialog()
        self.display.key("Escape")
        self.assertEqual(self.app.state(), record(com=1))
        self.close_app()

    def test_enter_again_and_leaving_the_field_run_it_again(self):
        self.enter_pole_text("5", typed=True)
        self.assertEqual(self.app.state(), record(com=1, pole=4))
        self.display.key("Return")
        self.assertEqual(self.app.state(), record(com=1, pole=4))
        self.display.key("Tab")
        self.assertEqual(self.app.state(), record(com=1, pole=4))
        self.close_app()

    def test_escape_in_the_field_finishes_nothing(self):
        self.display.type("9")
        self.display.key("Escape")
        self.assertEqual(self.app.field_text(), "9")
        self.assertTrue(self.app.no_state_pending())
        self.close_app()


class PortTest(AppTestCase):
    def test_port_numbers_are_taken_without_range_check(self):
        for text, port in (("0", 0), ("250", 250), ("65536", 65536)):
            with self.subTest(text=text):
                self.display.type(text)
                self.display.key("Return")
                self.assertEqual(self.app.state(), record(com=port))
        self.close_app()

    def test_port_text_that_is_no_number_brings_the_report_and_ok_goes_on(self):
        self.display.type("3")
        self.display.key("Return")
        self.assertEqual(self.app.state(), record(com=3))
        for text in ("", "x", "1 2", "%s&_<b>&&"):
            with self.subTest(text=text):
                self.app.paste(text)
                self.display.key("Return")
                dialog = self.app.dialog()
                self.assert_dialog(dialog, report(text), ["&OK", "Abort"], icon=True)
                self.display.key("Return")
                self.app.dialog_gone(dialog)
                self.assertTrue(self.app.no_state_pending())
        self.display.key("ctrl+a")
        self.display.type("4")
        self.display.key("Return")
        self.assertEqual(self.app.state(), record(com=4))
        self.close_app()

    def test_a_report_on_an_endless_text_stays_on_the_screen(self):
        self.app.paste("9" * 5000)
        self.display.key("Return")
        dialog = self.app.dialog()
        (x, y), (width, height) = self.app.x_geometry(dialog)
        self.assertTrue(0 <= x and x + width <= SCREEN[0] and 0 <= y and y + height <= SCREEN[1],
                        f"the report at {(x, y, width, height)}")
        self.display.key("Return")
        self.app.dialog_gone(dialog)
        self.close_app()

    def test_abort_in_the_report_ends_the_program_with_zero(self):
        self.app.paste("")
        self.display.key("Return")
        self.app.dialog()
        self.display.key("Tab", "Return")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(self.app.proc.stdout.read(), b"")

    def test_without_standard_output_the_record_is_skipped(self):
        self.app.kill()
        self.app = self.start_app(with_stdout=False)
        for text in ("5", "6"):
            self.display.type(text)
            self.display.key("Return")
            self.assertEqual(self.app.field_text(), text)
        self.close_app()

    def test_a_reader_that_goes_away_ends_nothing(self):
        # The supervising program stops reading: the next record has nowhere to go.
        self.app.proc.stdout.close()
        self.display.type("5")
        self.display.key("Return")
        self.assertEqual(self.app.field_text(), "5")
        self.app.paste("x")
        self.display.key("Return")
        self.app.dialog()
        self.display.key("Tab", "Return")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_leaving_for_another_application_finishes_nothing(self):
        self.display.type("7")
        other = subprocess.Popen(["xmessage", "-name", "other", "another application"],
                                 env=self.display.env)
        self.addCleanup(other.kill)
        wait_until(lambda: self.app.active_window() not in (None, self.app.window),
                   "the other application to take the focus")
        self.app.activate()
        self.assertEqual(self.app.field_text(), "7")
        self.assertTrue(self.app.no_state_pending())
        self.close_app()


class DialogOnLeavingTest(AppTestCase):
    """A dialog raised by leaving a field must not cancel the whole-text selection of the field
    clicked or entered: once it closes, what is typed replaces that field's text."""

    def test_the_field_entered_is_selected_once_the_dialog_closes(self):
        # The field left empty, how the other is entered, the dialog, what leaving records,
        # what is typed then and the record it gives.
        cases = [
            ("EditPolzahl", "click", MESSAGE, ["&OK"], record(com=1), "4", record(com=4)),
            ("EditPolzahl", "Tab", MESSAGE, ["&OK"], record(com=1), "4", record(com=4)),
            ("EditCom", "click", report(""), ["&OK", "Abort"], None, "5", record(pole=4)),
        ]
        for number, (left, how, text, buttons, leaving, typed, final) in enumerate(cases):
            with self.subTest(left=left, how=how):
                if number:
                    self.app.kill()
                    self.app = self.start_app()
                if left == "EditPolzahl":
                    self.app.click_control("EditPolzahl")
                    self.assertEqual(self.app.state(), record(com=1))
                self.app.paste("")
                if how == "click":
                    self.app.click_control("EditCom" if left == "EditPolzahl" else "EditPolzahl")
                else:
                    self.display.key("Tab")
                dialog = self.app.dialog()
                self.assert_dialog(dialog, text, buttons, icon=left == "EditCom")
                self.display.key("Return")
                self.app.dialog_gone(dialog)
                if leaving:
                    self.assertEqual(self.app.state(), leaving)
                self.display.type(typed)
                self.display.key("Return")
                self.assertEqual(self.app.state(), final)
                self.assertEqual(self.app.field_text(), typed)
        self.close_app()


if __name__ == "__main__":
    unittest.main()
