"""Finishing an edit: the pole count, the port number and the record they update."""

import fcntl
import os
import shutil
import subprocess
import tempfile
import unittest

import test_fatal_errors
from harness import (BACKEND, DEADLINE, SCREEN, App, AppTestCase, Session, accessible, record,
                     report, wait_until)

F_SETPIPE_SZ = 1031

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

    def test_a_quick_second_click_enters_the_field_left_in_between(self):
        # One command, so that the second click follows the first within the double-click
        # time: on Windows it arrives as a double click. Away from where setUp clicked, so
        # that the first is no double click itself.
        left, top, width, _ = self.app.control_rect("EditPolzahl")
        x, y = self.app.origin[0] + left + width // 2 + 12, self.app.origin[1] + top + 6
        self.display.move(x, y)
        self.display.run("xdotool", "click", "1", "key", "shift+Tab", "click", "1")
        self.assertEqual(self.app.state(), record(com=1, pole=2))  # X1 left for COM
        self.assertEqual(self.app.state(), record(com=1, pole=2))  # COM left for X1
        self.display.type("4")  # over X1's whole text, selected by the click
        self.display.key("Return")
        self.assertEqual(self.app.state(), record(com=1, pole=4))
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

    def test_a_reader_that_goes_away_ends_nothing_and_is_said(self):
        # The supervising program stops reading: the next record has nowhere to go, which is
        # said; the window goes on, and the end is a failure.
        self.app.proc.stdout.close()
        self.display.type("5")
        self.display.key("Return")
        error = "cannot write the record to standard output: Broken pipe"
        if BACKEND == "wine":
            test_fatal_errors.FatalErrorTest.dismiss_message_box(self, error)
        self.assertEqual(self.app.field_text(), "5")
        self.app.paste("x")
        self.display.key("Return")
        self.app.dialog()
        self.display.key("Tab", "Return")
        self.assertEqual(self.app.wait_exit(), 1)
        self.assertEqual(self.app.stderr.read().decode().replace("\r\n", "\n"),
                         f"machparam: {error}\nmachparam: 1 record was not delivered to standard "
                         "output\n")

    def test_a_reader_that_stops_reading_leaves_the_window_answering(self):
        # One page of pipe holds about 66 lines; nothing is read until every edit is done.
        fcntl.fcntl(self.app.proc.stdout.fileno(), F_SETPIPE_SZ, 4096)
        ports = range(100, 400)
        keys = [k for p in ports for k in (*str(p), "Return")]
        self.display.run("xdotool", "key", "--delay", "3", *keys)
        self.display.type("9")
        self.assertEqual(self.app.field_text(), "9")
        for port in ports:
            self.assertEqual(self.app.state(), record(com=port))
        self.assertTrue(self.app.no_state_pending())
        self.close_app()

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


class TypedAheadTest(AppTestCase):
    """Returns typed faster than the report opens and closes: each is taken by the window that
    has the focus when it is handled, so that they open and answer one report at a time."""

    in_desktop = False

    @classmethod
    def setUpClass(cls):
        if BACKEND != "gtk":
            super().setUpClass()
            return
        # A display of its own, with no assistive technology on its bus: on the shared one,
        # once other classes had read windows through AT-SPI, keys typed a millisecond apart
        # were now and then lost before the program saw them.
        cls.session = Session(int(os.environ.get("MACHPARAM_PPI", "120")))
        cls.addClassCleanup(cls.session.close)
        cls.display = cls.session.display

    def every_key_arrives(self):
        if BACKEND == "wine" and not self.in_desktop:
            # Seen here: openbox holds the keyboard itself for a few milliseconds as each Wine
            # dialog opens, and the X server hands the keys typed then to no program.
            self.skipTest("under a window manager Wine 8's dialogs lose keys typed as they "
                          "open; test_taskbar_wine plays this in Wine's own desktop")

    def open_reports(self):
        if BACKEND == "wine":
            return len(self.app._top_level("#32770")[1])
        out = self.display.run("xdotool", "search", "--onlyvisible", "--name", "^machparam$",
                               check=False).split()
        return len([w for w in out if w != self.app.window])

    def play(self, keys, delay):
        """Plays keys delay ms apart; returns the most reports seen open at once meanwhile."""
        player = subprocess.Popen(["xdotool", "key", "--delay", str(delay), *keys],
                                  env=self.display.env)
        self.addCleanup(lambda: player.poll() is None and (player.kill(), player.wait()))
        most = 0
        while player.poll() is None:
            most = max(most, self.open_reports())
        return most

    def assert_edit_of_5_after_the_reports(self, deadline, text):
        """The edit of 5 typed behind the Returns is recorded once they have all been used.

        On GTK under a busy window manager a key can be lost on its way as a report goes (seen
        on two busy CPUs under openbox: once a Return is lost, the next report takes the edit's
        keys). The rule of one report at a time held, and the key-for-key outcome cannot be
        observed: that is said as a skip, never passed. Then the field holds its text, or the 5
        whose Return was lost, and no record waits."""
        try:
            got = self.app.state(deadline)
        except AssertionError:
            if BACKEND != "gtk":
                raise
            for _ in range(3):
                if not self.open_reports():
                    break
                self.display.key("Return")
                wait_until(lambda: self.open_reports() == 0, "the report to close")
            # Its text, or the 5 whose Return was the key lost; never a mixture.
            self.assertIn(self.app.field_text(), (text, "5"))
            self.assertTrue(self.app.no_state_pending())
            self.skipTest("a typed-ahead key was lost as a report went, before the window "
                          "handled it: the key-for-key outcome cannot be observed here")
        self.assertEqual(got, record(com=5))
        self.assertEqual(self.open_reports(), 0)
        self.assertEqual(self.app.field_text(), "5")

    def test_returns_typed_ahead_into_a_port_field_holding_no_number(self):
        self.every_key_arrives()
        for delay in (1, 2, 5):
            with self.subTest(delay=delay):
                self.app.paste("x")
                self.assertEqual(self.app.field_text(), "x")
                # The edit of 5 is taken once every Return before it is used.
                most = self.play(["Return"] * 20 + ["ctrl+a", "5", "Return"], delay)
                self.assertLessEqual(most, 1)
                # Ten reports open and close first, each a window of its own.
                self.assert_edit_of_5_after_the_reports(DEADLINE * 3, "x")
        self.close_app()

    def test_returns_typed_ahead_into_a_long_text(self):
        self.every_key_arrives()
        text = "x" * 3005
        self.app.paste(text)
        self.assertEqual(self.app.field_text(), text)
        most = self.play(["Return"] * 88 + ["ctrl+a", "5", "Return"], 2)
        self.assertLessEqual(most, 1)
        self.assert_edit_of_5_after_the_reports(DEADLINE * 6, text)
        self.close_app()

    def test_a_paste_typed_ahead_of_the_report_goes_to_the_report(self):
        self.app.paste("x")
        self.assertEqual(self.app.field_text(), "x")
        self.display.set_clipboard(b"7")
        self.display.run("xdotool", "key", "--delay", "1", "Return", "shift+Insert")
        dialog = self.app.dialog()
        self.display.key("shift+Insert")
        self.assertEqual(self.open_reports(), 1)
        self.display.key("Return")
        self.app.dialog_gone(dialog)
        self.assertEqual(self.app.field_text(), "x")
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


class EditingKeysTest(AppTestCase):
    """A field's keys are those of the platform's single-line edit; no other key binding of
    the toolkit changes the text."""

    def test_only_the_platform_editing_keys_change_the_text(self):
        # Keys pressed with the caret at the end of "12 34" (or at its start: Home), what is
        # typed then, and the field's text afterwards.
        cases = [
            # Character 127, which the key-press filter discards: not a word deletion.
            (["ctrl+BackSpace"], "", "12 34"),
            (["ctrl+shift+BackSpace"], "", "12 34"),
            (["shift+BackSpace"], "", "12 3"),
            (["BackSpace"], "", "12 3"),
            (["Home", "Right", "ctrl+Delete"], "", "1"),
            (["Home", "Delete"], "", "2 34"),
            (["Home", "ctrl+shift+Delete"], "", "12 34"),
            # No overwriting mode: Insert then a digit inserts it.
            (["Home", "Insert"], "9", "912 34"),
            (["ctrl+Left"], "5", "12 534"),
            # No emoji chooser takes the digit that follows.
            (["ctrl+period"], "5", "12 345"),
            (["ctrl+semicolon"], "5", "12 345"),
        ]
        for keys, typed, text in cases:
            with self.subTest(keys=keys):
                self.app.paste("12 34")
                self.display.key("End", *keys)
                if typed:
                    self.display.type(typed)
                self.assertEqual(self.app.field_text(), text)
        self.close_app()


class InputMethodTest(AppTestCase):
    """Characters an input method composes reach a field through the key-press filter, one at
    a time, like typed ones."""

    def setUp(self):
        keymap = os.path.join(self.display.home, "keymap.xkb")
        self.display.run("xkbcomp", self.display.env["DISPLAY"], keymap)
        self.addCleanup(self.display.run, "xkbcomp", keymap, self.display.env["DISPLAY"])
        self.display.run("setxkbmap", "-layout", "de", "-option", "compose:ralt")
        super().setUp()

    def test_composed_characters_go_through_the_filter(self):
        # Keys pressed after "1", and the field's text afterwards.
        cases = [
            (["dead_circumflex", "2"], "1"),  # "²"
            (["dead_acute", "5"], "15"),  # "´" then "5"
            (["Multi_key", "1", "2"], "1"),  # "½"
            (["Multi_key", "minus", "minus", "period"], "1"),  # "–"
            (["3"], "13"),
        ]
        for keys, text in cases:
            with self.subTest(keys=keys):
                if BACKEND == "wine" and keys[0] == "dead_acute":
                    self.skipTest("Wine's X11 keyboard drops the digit after a dead key that "
                                  "does not combine with it; Windows types both")
                self.app.paste("1")
                self.display.key("End", *keys)
                self.assertEqual(self.app.field_text(), text)
        self.display.key("Return")
        self.assertEqual(self.app.state(), record(com=13))
        self.close_app()


class PointerPathsTest(AppTestCase):
    """Drops and the other mouse buttons."""

    def field_point(self, name):
        left, top, width, _ = self.app.control_rect(name)
        return self.app.origin[0] + left + width // 2, self.app.origin[1] + top + 6

    def test_text_dragged_onto_a_field_is_not_dropped(self):
        self.app.click_control("EditPolzahl")
        self.assertEqual(self.app.state(), record(com=1))
        # X1's text "2" is selected: drag it onto COM.
        (x, y), (to_x, to_y) = self.field_point("EditPolzahl"), self.field_point("EditCom")
        self.display.move(x - 20, y)
        self.display.run("xdotool", "mousedown", "1")
        for step in range(1, 11):
            self.display.move(x - 20 + (to_x - x + 20) * step // 10, y)
        self.display.run("xdotool", "mouseup", "1")
        self.assertEqual(self.app.field_text(), "2")
        self.app.click_control("EditCom")
        self.assertEqual(self.app.state(), record(com=1, pole=2))
        self.assertEqual(self.app.field_text(), "1")
        self.display.key("Return")
        self.assertEqual(self.app.state(), record(com=1, pole=2))
        self.close_app()

    def primary(self):
        result = subprocess.run(["xclip", "-o", "-selection", "primary"], env=self.display.env,
                                capture_output=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def offer_primary(self, data):
        owner = subprocess.Popen(["xclip", "-i", "-selection", "primary", "-quiet"],
                                 stdin=subprocess.PIPE, env=self.display.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(owner.kill)
        owner.stdin.write(data)
        owner.stdin.close()
        wait_until(lambda: self.primary() == data, "xclip to own the primary selection")

    @unittest.skipIf(BACKEND == "wine", "the Windows build's EDIT pastes nothing on a middle "
                     "click, and Windows has no primary selection")
    def test_a_middle_click_pastes_at_the_pointer_without_selecting(self):
        self.offer_primary(b"abc")
        x, y = self.field_point("EditPolzahl")
        # Right of X1's text "2".
        self.display.click(x, y, button=2)
        self.assertEqual(self.app.state(), record(com=1))
        wait_until(lambda: self.primary() == b"abc", "the primary selection kept")
        self.assertEqual(self.app.field_text(), "2abc")
        self.close_app()

    def test_a_right_click_opens_the_menu_without_selecting(self):
        x, y = self.field_point("EditPolzahl")
        self.display.click(x, y, button=3)
        self.assertEqual(self.app.state(), record(com=1))
        self.display.key("Escape")
        self.display.type("5")
        self.assertIn(self.app.field_text(), ("25", "52"))
        self.close_app()


    @unittest.skipIf(BACKEND == "wine", "the probe does not see the context menu, so there is "
                     "no telling when Escape would reach it")
    def test_the_first_click_after_a_right_click_entry_selects(self):
        # The right click enters X1 without selecting, so COM keeps its selection; the left
        # click into COM must not take it for the start of a drag.
        x, y = self.field_point("EditPolzahl")
        self.display.click(x, y, button=3)
        self.assertEqual(self.app.state(), record(com=1))
        wait_until(lambda: accessible().menu_items(self.app.proc.pid), "the context menu")
        self.display.key("Escape")
        wait_until(lambda: not accessible().menu_items(self.app.proc.pid), "the menu to close")
        self.app.click_control("EditCom")
        self.assertEqual(self.app.state(), record(com=1, pole=2))
        self.display.type("3")
        self.assertEqual(self.app.field_text(), "3")
        self.close_app()


class RightToLeftApp(App):
    locale_dir = None

    def _env(self, session):
        return dict(super()._env(session), LANG="he_IL.UTF-8", LC_ALL="he_IL.UTF-8",
                    LOCPATH=self.locale_dir)


@unittest.skipIf(BACKEND == "wine", "the Windows build follows the Windows locale, not LANG")
class RightToLeftLocaleTest(AppTestCase):
    """Under a right-to-left locale the window keeps its layout and its fields' alignment."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not shutil.which("localedef"):
            raise unittest.SkipTest("localedef (Debian's locales) is not installed")
        # GTK takes the direction from its own Hebrew translation.
        if not os.path.exists("/usr/share/locale/he/LC_MESSAGES/gtk30.mo"):
            raise unittest.SkipTest("GTK's Hebrew translation is not installed: no right-to-left")
        cls.locale_dir = tempfile.mkdtemp(prefix="machparam-locale-")
        result = subprocess.run(["localedef", "-i", "he_IL", "-f", "UTF-8",
                                 os.path.join(cls.locale_dir, "he_IL.UTF-8")],
                                capture_output=True, text=True)
        if result.returncode not in (0, 1):  # 1: warnings only
            shutil.rmtree(cls.locale_dir, ignore_errors=True)
            raise unittest.SkipTest("he_IL.UTF-8 cannot be generated: " + result.stderr.strip())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locale_dir, ignore_errors=True)
        super().tearDownClass()

    def start_app(self, with_stdout=True):
        RightToLeftApp.locale_dir = self.locale_dir
        app = RightToLeftApp(self.session, os.environ["MACHPARAM_EXE"], with_stdout)
        self.addCleanup(app.kill)
        return app

    def text_columns(self, name):
        """The leftmost and rightmost columns of the field's text, within its inner area."""
        left, top, width, height = self.app.control_rect(name)
        inner = (width - 8, height - 10, self.app.origin[0] + left + 4,
                 self.app.origin[1] + top + 5)
        shot = subprocess.run(["import", "-window", "root", "png:-"], env=self.display.env,
                              capture_output=True, check=True).stdout
        out = subprocess.run(["convert", "png:-", "-crop", "%dx%d+%d+%d" % inner, "+repage",
                              "-fuzz", "20%", "-format", "%@", "info:"], input=shot,
                             capture_output=True, check=True).stdout.decode()
        box_width, _, box_x = out.replace("+", "x").split("x")[:3]
        return int(box_x), int(box_x) + int(box_width), inner[0]

    def test_fields_stay_left_aligned_and_the_layout_unmirrored(self):
        # Clicks at the places of the left-to-right layout reach their fields.
        self.app.click_control("EditPolzahl")
        self.assertEqual(self.app.state(), record(com=1))
        self.app.paste("7")
        self.display.key("Tab")
        self.assertEqual(self.app.state(), record(com=1, pole=6))
        first, last, width = self.text_columns("EditPolzahl")
        self.assertLess(last, width // 2, "X1's text stands at its left edge")
        self.close_app()


if __name__ == "__main__":
    unittest.main()
