"""The window, its fields' keystroke filters, focus and shutdown."""

import unittest

from harness import BACKEND, AppTestCase, accessible, contrast, record, wait_until
from layout import CLIENT, CONTROLS, ORIGIN, scaled


class WindowTest(AppTestCase):
    def test_client_area_is_placed_and_scaled(self):
        ppi = self.display.ppi
        self.assertEqual(self.app.origin, ORIGIN)
        self.assertEqual(self.app.size, (scaled(CLIENT[0], ppi), scaled(CLIENT[1], ppi)))
        self.close_app()

    def test_controls_are_placed_and_scaled(self):
        places = self.app.control_places()
        self.assertEqual(sorted(places), sorted(CONTROLS))
        for name, (left, top, width) in places.items():
            with self.subTest(name):
                designed = self.app.control_rect(name)
                self.assertEqual((left, top), designed[:2])
                if name.startswith("Edit"):
                    self.assertEqual(width, designed[2])
                else:
                    # GTK widens a label to its text where the design gives it less room.
                    self.assertGreaterEqual(width, designed[2])
        self.close_app()

    @unittest.skipIf(BACKEND != "wine", "GTK's themes are test_look's")
    def test_the_labels_can_be_read_in_a_high_contrast_black_theme(self):
        # Windows' high-contrast black: white text on black dialogs and windows. "X1:" asks for
        # black.
        self.app.kill()
        old = self.session.wine.set_colors(0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF)
        self.addCleanup(self.session.wine.set_colors, *old)
        self.app = self.start_app()
        (x, y) = self.app.origin

        def ratios():
            background = self.display.pixels(x + 10, y + 10, 1, 1)[0][0]
            found = {"background": background}
            for label in ("StaticText_Polzahl", "StaticText_COM"):
                left, top, width, height = self.app.control_rect(label)
                pixels = self.display.pixels(x + left, y + top, width, height)
                found[label] = round(max(contrast(p, background) for row in pixels for p in row),
                                     2)
            return found

        def readable():
            found = ratios()
            return found.pop("background") == (0, 0, 0) and min(found.values()) >= 4.5
        # Waited for, as the window may not have drawn its captions yet.
        try:
            wait_until(readable, "both labels at 4.5:1 at least on the black face")
        except AssertionError as error:
            raise AssertionError(f"{error}: {ratios()}") from None
        self.close_app()

    def test_a_fixed_tool_window_with_an_empty_caption(self):
        self.assertEqual(self.app.window_kind(), {"tool": True, "caption": "",
                                                  "resizable": False, "caption_bar": True})
        self.close_app()

    def test_one_hidden_taskbar_entry_owns_the_window(self):
        self.assertEqual(self.app.taskbar_entry(),
                         {"title": "machparam", "owns_form": True, "seen": False})
        self.close_app()

    @unittest.skipIf(BACKEND == "wine", "the Windows build's entry is its application window, "
                     "whose title test_one_hidden_taskbar_entry_owns_the_window reads")
    def test_the_task_bar_entry_and_screen_readers_name_the_window_by_the_title(self):
        names = {}
        for name in ("WM_NAME", "_NET_WM_NAME", "WM_ICON_NAME", "_NET_WM_ICON_NAME"):
            out = self.display.run("xprop", "-id", self.app.window, "-notype", name)
            # None where the property is not set at all.
            names[name] = out.partition(" = ")[2].strip().strip('"') if " = " in out else None
        # The caption stays empty; the entry (the icon's name) is the application title.
        self.assertEqual(names, {"WM_NAME": "", "_NET_WM_NAME": "", "WM_ICON_NAME": "machparam",
                                 "_NET_WM_ICON_NAME": "machparam"})
        self.assertEqual(wait_until(lambda: accessible().window_name(self.app.proc.pid),
                                    "the window on the accessibility bus"), "machparam")
        self.close_app()

    def test_alt_space_move_moves_the_window_and_leaves_the_keys_with_the_field(self):
        # The window manager's window menu (openbox's), Move, a step left and Return.
        others = self.display.top_level_windows()
        (left, _), _ = self.app.x_geometry(self.app.window)
        self.display.key("alt+space")
        menu = wait_until(lambda: self.display.top_level_windows() - others, "the window menu")
        self.display.key("m")
        wait_until(lambda: not self.display.top_level_windows() & menu, "the menu to close")

        # Left until the move has begun and moved it: a Left before that moves only the
        # field's caret.
        def moved():
            self.display.key("Left")
            return self.app.x_geometry(self.app.window)[0][0] < left
        wait_until(moved, "the window to move")
        self.display.key("Return")
        wait_until(self.app.is_active, "the window to be active")
        self.display.key("ctrl+a", "5", "Return")
        self.assertEqual(self.app.state(), record(com=5))
        self.close_app()

    def assert_application_icon(self, icon):
        self.assertIsNotNone(icon)
        width, height, pixels = icon
        self.assertGreaterEqual(width, 16)
        # The middle of the drawn icon is the machine's shaft: ours, not a stock icon.
        self.assertEqual(pixels[height // 2 * width + width // 2], 0xFF1F4E79)

    def test_the_window_shows_the_application_icon(self):
        self.assert_application_icon(self.app.window_icon())
        self.close_app()

    def test_without_the_shared_data_the_window_and_its_dialogs_have_the_icon(self):
        """A profile that leaves /usr/share out of XDG_DATA_DIRS (no MIME database, no icon
        theme) changes nothing of the start: no line on standard error, the icon on the window
        and on its messages."""
        if BACKEND != "gtk":
            self.skipTest("Wine: the Windows build reads nothing of XDG_DATA_DIRS")
        self.close_app()
        env = self.display.env
        self.display.env = dict(env, XDG_DATA_DIRS="/nonexistent")
        try:
            self.app = self.start_app()
        finally:
            self.display.env = env
        icon = self.app.window_icon()
        self.assert_application_icon(icon)
        # An empty pole count brings the message.
        self.app.click_control("EditPolzahl")
        self.display.key("ctrl+a", "BackSpace", "Return")
        dialog = self.app.dialog()
        self.assertEqual(self.app.window_icon(dialog), icon)
        self.display.key("Return")
        self.app.dialog_gone(dialog)
        self.close_app()
        self.assertEqual(self.app.stderr.read(), b"")

    def test_clicks_reach_the_fields_at_their_places_and_select_their_text(self):
        # Each field's first click selects its whole text: the digit typed replaces it.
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

    def test_close_exits_with_zero_and_writes_nothing(self):
        self.assertTrue(self.app.no_state_pending())
        self.assertEqual(self.app.close(), 0)
        self.assertEqual(self.app.proc.stdout.read(), b"")


if __name__ == "__main__":
    unittest.main()
