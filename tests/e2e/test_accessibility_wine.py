"""What a screen reader learns through MSAA under Wine: the fields' names, the focus and the
dialogs, read by the probe beside the program."""

import unittest

from harness import BACKEND, AppTestCase, wait_until

MESSAGE = "Fehler: keine Zahl eingegeben"


@unittest.skipUnless(BACKEND == "wine", "MSAA is read under Wine")
class AccessibilityTest(AppTestCase):
    def children(self, window, cls):
        return [c for c in window["children"] if c["class"].lower() == cls]

    def focused_name(self):
        form = self.app.form()
        named = [c["name"] for c in form["children"] if c["hwnd"] == form["focus"]]
        return named[0] if named else None

    def dialog(self):
        _, windows = self.app.wine.windows()
        dialogs = [w for w in windows if w["class"] == "#32770" and w["visible"]]
        return dialogs[0] if len(dialogs) == 1 else None

    def test_each_field_is_named_by_its_label(self):
        fields = self.children(self.app.form(), "edit")
        # At start the default texts tell the fields apart.
        self.assertEqual(sorted((f["text"], f["name"]) for f in fields),
                         [("1", "COM:"), ("2", "X1:")])
        self.close_app()

    def test_the_focused_field_is_announced_by_name(self):
        self.assertEqual(wait_until(self.focused_name, "a focused field"), "COM:")
        self.app.click_control("EditPolzahl")
        wait_until(lambda: self.focused_name() == "X1:", "the focus in X1:")
        self.assertEqual(self.app.state()["ComPort"], 1)
        self.close_app()

    def test_the_message_exposes_its_text_and_button(self):
        self.app.click_control("EditPolzahl")
        self.app.state()
        self.app.paste("")
        self.display.key("Return")
        shown = self.app.dialog()
        dialog = self.dialog()
        self.assertEqual(dialog["title"], "machparam")
        self.assertIn(MESSAGE, [s["name"] for s in self.children(dialog, "static")])
        self.assertEqual([b["name"] for b in self.children(dialog, "button")], ["OK"])
        self.display.key("Return")
        self.app.dialog_gone(shown)
        self.app.state()
        self.close_app()

    def test_the_error_report_exposes_its_text_and_buttons(self):
        self.app.paste("")
        self.display.key("Return")
        shown = self.app.dialog()
        dialog = self.dialog()
        texts = "".join(s["name"] for s in self.children(dialog, "static"))
        self.assertIn('"" is an invalid integer.', texts)
        self.assertIn("Press Abort to kill the program.", texts)
        self.assertEqual([b["name"] for b in self.children(dialog, "button")], ["OK", "Abort"])
        self.display.key("Return")
        self.app.dialog_gone(shown)
        self.close_app()


if __name__ == "__main__":
    unittest.main()
