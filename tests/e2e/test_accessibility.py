"""What a screen reader learns: the fields' names, the focus and the dialogs. The same
scenarios on both builds, each read through the backend's own accessibility interface: AT-SPI
on GTK (the program's accessibility bridge on, in the display's D-Bus session), MSAA under
Wine (read by the probe beside the program)."""

import unittest

from harness import BACKEND, AppTestCase, report, wait_until

MESSAGE = "Fehler: keine Zahl eingegeben"
S_OK = 0


class AtSpi:
    """The program as AT-SPI shows it."""

    def __init__(self, app):
        import accessible
        self.accessible = accessible
        self.pid = app.proc.pid

    def fields(self):
        """Each field's name: its text, whether it has the focus, its labels."""
        return self.accessible.fields(self.pid)

    def dialog(self):
        """The open dialog's title, texts, buttons and focused buttons, or None."""
        found = self.accessible.dialog_details(self.pid)
        if found is None:
            return None
        buttons = [name.replace("&", "") for name in found["buttons"]]
        return {"title": found["title"], "texts": found["labels"], "buttons": buttons,
                "focused": [buttons[i] for i in found["focused"]]}

    def press(self, index):
        """Presses a dialog button through its accessible action."""
        self.accessible.press_button(self.pid, index)


class Msaa:
    """The program as MSAA's standard proxies show it under Wine."""

    def __init__(self, app):
        self.app = app

    def children(self, window, cls):
        return [c for c in window["children"] if c["class"].lower() == cls]

    def fields(self):
        form = self.app.form()
        # MSAA names a field after the label before it; it has no relation to read.
        return {f["name"]: {"text": f["text"], "focused": f["hwnd"] == form["focus"]}
                for f in self.children(form, "edit")}

    def _dialog(self):
        _, windows = self.app.wine.windows()
        dialogs = [w for w in windows if w["class"] == "#32770" and w["visible"]]
        return dialogs[0] if len(dialogs) == 1 else None

    def dialog(self):
        found = self._dialog()
        if found is None:
            return None
        texts = [s["name"] for s in self.children(found, "static") if s["name"]]
        buttons = self.children(found, "button")
        return {"title": found["title"],
                "texts": ["".join(texts).replace("\r\n", "\n")] if texts else [],
                "buttons": [b["name"] for b in buttons],
                "focused": [b["name"] for b in buttons if b["hwnd"] == found["focus"]]}

    def press(self, index):
        button = self.children(self._dialog(), "button")[index]
        result = self.app.wine.default_action(button["hwnd"])
        if result != S_OK:
            raise unittest.SkipTest(f"Wine's MSAA proxy carries out no default action of a "
                                    f"button (HRESULT {result & 0xFFFFFFFF:#010x})")


class AccessibilityTest(AppTestCase):
    def setUp(self):
        super().setUp()
        self.reader = (Msaa if BACKEND == "wine" else AtSpi)(self.app)
        wait_until(lambda: len(self.reader.fields()) == 2, "the fields for a screen reader")

    def focused_field(self):
        focused = [name for name, f in self.reader.fields().items() if f["focused"]]
        return focused[0] if len(focused) == 1 else None

    def test_each_field_is_named_by_its_label(self):
        # At start the default texts tell the fields apart.
        self.assertEqual({name: f["text"] for name, f in self.reader.fields().items()},
                         {"COM:": "1", "X1:": "2"})
        self.close_app()

    def test_each_field_is_labelled_by_its_label_and_back(self):
        if BACKEND == "wine":
            self.skipTest("MSAA has no labelled-by relation: a field is named after the label "
                          "before it")
        for name, field in self.reader.fields().items():
            with self.subTest(field=name):
                self.assertEqual(field["labelled_by"], [("label", name)])
                self.assertEqual(field["label_for"], [[("text", name)]])
        self.close_app()

    def test_the_focused_field_is_announced_by_name(self):
        self.assertEqual(wait_until(self.focused_field, "a focused field"), "COM:")
        self.app.click_control("EditPolzahl")
        wait_until(lambda: self.focused_field() == "X1:", "the focus in X1:")
        self.assertEqual(self.app.state()["ComPort"], 1)
        self.close_app()

    def test_the_message_exposes_its_title_text_and_focused_button(self):
        self.app.click_control("EditPolzahl")
        self.app.state()
        self.app.paste("")
        self.display.key("Return")
        shown = self.app.dialog()
        wait_until(lambda: (self.reader.dialog() or {}).get("focused"), "the focus on a button")
        self.assertEqual(self.reader.dialog(), {"title": "machparam", "texts": [MESSAGE],
                                                "buttons": ["OK"], "focused": ["OK"]})
        self.display.key("Return")
        self.app.dialog_gone(shown)
        self.app.state()
        self.close_app()

    def test_the_error_report_exposes_its_text_and_buttons(self):
        self.app.paste("")
        self.display.key("Return")
        shown = self.app.dialog()
        dialog = wait_until(self.reader.dialog, "the error report")
        self.assertEqual((dialog["title"], dialog["texts"], dialog["buttons"]),
                         ("machparam", [report("")], ["OK", "Abort"]))
        self.display.key("Return")
        self.app.dialog_gone(shown)
        self.close_app()

    def test_abort_is_pressed_through_its_accessible_action(self):
        self.app.paste("")
        self.display.key("Return")
        self.app.dialog()
        wait_until(self.reader.dialog, "the error report")
        self.reader.press(1)
        self.assertEqual(self.app.wait_exit(), 0)

    @unittest.skipIf(BACKEND == "wine", "the probe reads no Win32 popup menus; Wine's EDIT "
                     "menu has no emoji chooser to look for")
    def test_the_context_menu_offers_no_emoji_chooser(self):
        wait_until(lambda: self.focused_field() == "COM:", "the focus in COM:")
        self.display.key("shift+F10")
        items = wait_until(lambda: self.reader.accessible.menu_items(self.reader.pid),
                           "the context menu")
        self.assertIn("Paste", items)
        self.assertNotIn("Insert Emoji", items)
        self.display.key("Escape")
        self.close_app()

if __name__ == "__main__":
    unittest.main()
