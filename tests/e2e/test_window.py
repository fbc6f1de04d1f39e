"""The window, its fields' keystroke filters, focus and shutdown."""

import unittest

from harness import AppTestCase, CLIENT, scaled


class WindowTest(AppTestCase):
    def test_client_area_is_placed_and_scaled(self):
        ppi = self.display.ppi
        self.assertEqual(self.app.origin, (381, 243))
        self.assertEqual(self.app.size, (scaled(CLIENT[0], ppi), scaled(CLIENT[1], ppi)))
        places = self.app.control_places()
        if places is not None:
            self.assertEqual(places, {name: self.app.control_rect(name)[:3] for name in places})
            self.assertEqual(len(places), 4)
        self.close_app()

    def test_a_fixed_tool_window_with_an_empty_caption(self):
        kind = self.app.window_kind()
        self.assertEqual({k: kind[k] for k in ("tool", "caption", "resizable")},
                         {"tool": True, "caption": "", "resizable": False})
        self.assertTrue(kind.get("caption_bar", True))
        entry = self.app.taskbar_entry()
        if entry is not None:
            self.assertEqual(entry, {"title": "machparam", "owns_form": True, "seen": False})
        self.close_app()

    def test_the_window_shows_the_application_icon(self):
        icon = self.app.window_icon()
        self.assertIsNotNone(icon)
        width, height, pixels = icon
        self.assertGreaterEqual(width, 16)
        # The middle of the drawn icon is the machine's shaft: ours, not a stock icon.
        self.assertEqual(pixels[height // 2 * width + width // 2], 0xFF1F4E79)
        self.close_app()

    def test_clicks_reach_the_fields_at_their_places(self):
        self.app.click_control("EditPolzahl")
        self.display.type("5")
        self.assertEqual(self.app.field_text(), "5")
        self.app.click_control("EditCom")
        self.display.type("3")
        self.assertEqual(self.app.field_text(), "3")
        self.close_app()

    def test_focus_starts_in_com_and_tab_keeps_it_there(self):
        self.assertEqual(self.app.field_text(), "1")
        self.display.key("Tab")
        self.display.key("shift+Tab")
        self.display.type("4")
        self.assertEqual(self.app.field_text(), "4")
        self.close_app()

    def test_tab_from_the_pole_field_moves_to_com(self):
        self.app.click_control("EditPolzahl")
        self.display.key("Tab")
        self.display.type("9")
        self.assertEqual(self.app.field_text(), "9")
        self.close_app()

    def test_clicking_empty_area_or_label_keeps_focus(self):
        self.app.click_client(100, 100)
        self.app.click_control("StaticText_Polzahl")
        self.display.type("6")
        self.assertEqual(self.app.field_text(), "6")
        self.assertTrue(self.app.no_state_pending())
        self.close_app()

    def test_keystroke_filter_lets_only_digits_and_backspace_through(self):
        for field in ("EditCom", "EditPolzahl"):
            with self.subTest(field=field):
                self.app.click_control(field)
                self.display.key("ctrl+a")
                self.display.type("1a+-.,x 2")
                self.display.key("ctrl+v", "adiaeresis", "3", "BackSpace", "4")
                self.assertEqual(self.app.field_text(), "124")
        self.close_app()

    def test_clipboard_shortcuts_do_nothing_but_insert_keys_work(self):
        self.display.set_clipboard(b"a b-7")
        self.display.key("ctrl+a", "shift+Insert")
        self.assertEqual(self.app.field_text(), "a b-7")
        self.display.key("ctrl+a", "ctrl+x", "ctrl+z")
        self.assertEqual(self.app.field_text(), "a b-7")
        self.close_app()

    def test_first_click_selects_the_whole_text(self):
        self.app.click_control("EditPolzahl")
        self.display.type("8")
        self.assertEqual(self.app.field_text(), "8")
        self.close_app()

    def test_close_exits_with_zero_and_writes_nothing(self):
        self.assertTrue(self.app.no_state_pending())
        self.assertEqual(self.app.close(), 0)
        self.assertEqual(self.app.proc.stdout.read(), b"")


if __name__ == "__main__":
    unittest.main()
