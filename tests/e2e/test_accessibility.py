"""What a screen reader learns through AT-SPI: the fields' names, the focus and the dialogs.

The program runs with its accessibility bridge on, in a D-Bus session of the test's own,
from which AT-SPI's bus is started on demand. Run with the Debian python3 that
python3-pyatspi belongs to.
"""

import importlib
import os
import subprocess
import tempfile
import unittest

from harness import DEADLINE, App, Session, report

MESSAGE = "Fehler: keine Zahl eingegeben"
# The events after which the tree is looked at again.
EVENTS = ("object:state-changed:focused", "object:state-changed:showing", "window:activate",
          "object:children-changed")


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A session of the test's own: the program's environment differs from the others'.
        cls.session = Session(int(os.environ.get("MACHPARAM_PPI", "120")))
        cls.display = cls.session.display
        env = cls.display.env
        env.pop("NO_AT_BRIDGE", None)
        # AT-SPI's bus socket lives in the runtime directory: one of our own, not shared.
        env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="runtime-", dir=cls.display.home)
        cls.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   text=True)
        address = cls.bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        # The AT-SPI client library finds the bus from these when it is first used.
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            os.environ[name] = env[name]
        cls.atspi = importlib.import_module("pyatspi")
        cls.glib = importlib.import_module("gi.repository.GLib")

    @classmethod
    def tearDownClass(cls):
        cls.bus.terminate()
        cls.bus.wait(timeout=DEADLINE)
        cls.display.close()

    def setUp(self):
        self.app = App(self.session, os.environ["MACHPARAM_EXE"])
        self.addCleanup(self.app.kill)
        self.root = self.wait_for(self.application, "the program on the accessibility bus")

    def wait_for(self, condition, what):
        """Runs the AT-SPI event loop until condition() gives a value, looking after each event."""
        loop = self.glib.MainLoop()
        found = []

        def check(event=None):
            value = condition()
            if value and not found:
                found.append(value)
                loop.quit()

        def expire():
            loop.quit()
            return False

        registry = self.atspi.Registry
        registry.registerEventListener(check, *EVENTS)
        timer = self.glib.timeout_add(int(DEADLINE * 1000), expire)
        try:
            # Listening first, then looking: nothing can happen unseen in between.
            check()
            if not found:
                loop.run()
        finally:
            registry.deregisterEventListener(check, *EVENTS)
        if not found:
            raise AssertionError("timed out waiting for " + what)
        self.glib.source_remove(timer)
        return found[0]

    def application(self):
        desktop = self.atspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == self.app.proc.pid:
                return app
        return None

    def descendants(self, node, role):
        found = []
        for child in node:
            if child is None:
                continue
            if child.getRole() == role:
                found.append(child)
            found.extend(self.descendants(child, role))
        return found

    def fields(self):
        return self.descendants(self.root, self.atspi.ROLE_TEXT)

    def focused_field(self):
        focused = [f for f in self.fields() if f.getState().contains(self.atspi.STATE_FOCUSED)]
        return focused[0].name if len(focused) == 1 else None

    def targets(self, node, relation):
        return [r.getTarget(i) for r in node.getRelationSet()
                if r.getRelationType() == relation for i in range(r.getNTargets())]

    def alert(self):
        alerts = [a for a in self.root if a is not None and a.getRole() == self.atspi.ROLE_ALERT
                  and a.getState().contains(self.atspi.STATE_SHOWING)]
        if len(alerts) != 1:
            return None
        alert = alerts[0]
        texts = [label.name for label in self.descendants(alert, self.atspi.ROLE_LABEL)]
        buttons = self.descendants(alert, self.atspi.ROLE_PUSH_BUTTON)
        return alert, texts, buttons

    def no_alert(self):
        return self.alert() is None

    def test_each_field_is_named_and_labelled_by_its_label(self):
        fields = self.fields()
        self.assertEqual(sorted(f.name for f in fields), ["COM:", "X1:"])
        for field in fields:
            with self.subTest(field=field.name):
                labels = self.targets(field, self.atspi.RELATION_LABELLED_BY)
                self.assertEqual([(l.getRole(), l.name) for l in labels],
                                 [(self.atspi.ROLE_LABEL, field.name)])
                self.assertEqual(self.targets(labels[0], self.atspi.RELATION_LABEL_FOR), [field])
        self.assertEqual(self.app.close(), 0)

    def test_the_focused_field_is_announced_by_name(self):
        self.assertEqual(self.wait_for(self.focused_field, "a focused field"), "COM:")
        self.app.click_control("EditPolzahl")
        self.wait_for(lambda: self.focused_field() == "X1:", "the focus in X1:")
        self.assertEqual(self.app.state()["ComPort"], 1)
        self.assertEqual(self.app.close(), 0)

    def test_the_message_exposes_its_text_and_button(self):
        self.app.click_control("EditPolzahl")
        self.app.state()
        self.app.paste("")
        self.display.key("Return")
        alert, texts, buttons = self.wait_for(self.alert, "the message")
        self.assertEqual(alert.name, "machparam")
        self.assertIn(MESSAGE, texts)
        self.assertEqual([b.name for b in buttons], ["OK"])
        self.wait_for(lambda: buttons[0].getState().contains(self.atspi.STATE_FOCUSED),
                      "the focus on OK")
        self.display.key("Return")
        self.wait_for(self.no_alert, "the message to close")
        self.app.state()
        self.assertEqual(self.app.close(), 0)

    def test_the_error_report_exposes_its_text_and_buttons_and_abort_works(self):
        self.app.paste("")
        self.display.key("Return")
        _, texts, buttons = self.wait_for(self.alert, "the error report")
        self.assertIn(report(""), texts)
        self.assertEqual([b.name for b in buttons], ["OK", "Abort"])
        # A screen reader's user presses a button through its action.
        abort = buttons[1].queryAction()
        self.assertEqual(abort.getName(0), "click")
        abort.doAction(0)
        self.assertEqual(self.app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
