"""The README and the manual page say what the program does: each way it ends is run, and its
status and its lines on standard error must be the ones the manual page gives that case; the
lines the README quotes must be ones the manual page quotes."""

import os
import signal
import subprocess
import sys
import tempfile
import unittest

from documents import SOURCE, manual, manual_exit_statuses, manual_quotes, readme, readme_quotes

sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from harness import DEADLINE, App, Session  # noqa: E402

EXE = os.environ["MACHPARAM_EXE"]
MANUAL = manual(os.environ["MACHPARAM_MANUAL"])
PROGRAM = "machparam: "


def without_display(arguments=(), stdout="/dev/null"):
    """A run where no display can be reached, so that a program that went on to its window
    fails: the status and the lines of standard error."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND")}
    with tempfile.TemporaryDirectory(prefix="machparam-runtime-") as runtime, \
            open(stdout, "wb") as out:
        env["XDG_RUNTIME_DIR"] = runtime
        result = subprocess.run([EXE, *arguments], env=env, stdout=out, stderr=subprocess.PIPE,
                                timeout=DEADLINE, check=False)
    return result.returncode, result.stderr.decode().splitlines()


class DocumentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = Session(96)
        cls.addClassCleanup(cls.session.close)

    def edited(self, output, end):
        """One finished edit with standard output read ("pipe") or full ("full"), then the end
        ("close": the close box, or "sigterm"): the status and the lines of standard error."""
        stdout = subprocess.PIPE
        if output == "full":
            stdout = open("/dev/full", "wb")
            self.addCleanup(stdout.close)

        def popen(command, env):
            return subprocess.Popen(command, env=env, stdout=stdout, stderr=subprocess.PIPE)
        app = App(self.session, EXE, popen=popen)
        self.addCleanup(app.kill)
        if app.proc.stdout:
            self.addCleanup(app.proc.stdout.close)
        self.session.display.key("4", "Return")
        said = []
        if output == "pipe":
            app.state()
        else:
            # The failed write is said before the program ends.
            said.append(app.stderr.readline().decode().rstrip("\n"))
        if end == "close":
            status = app.close()
        else:
            app.proc.send_signal(signal.SIGTERM)
            status = app.wait_exit()
        return status, said + app.stderr.read().decode().splitlines()

    def test_each_end_has_the_status_and_the_lines_the_manual_page_gives_it(self):
        # How each end is brought about, and for one that says nothing the words of the manual
        # page that name it.
        cases = [
            ("no display", lambda: without_display(), None),
            ("--version", lambda: without_display(["--version"]), "--version answered"),
            ("--help", lambda: without_display(["--help"]), "--version answered"),
            ("--version into a full standard output",
             lambda: without_display(["--version"], "/dev/full"), None),
            ("an unknown argument", lambda: without_display(["COM3"]), None),
            ("the close box", lambda: self.edited("pipe", "close"), "The window was closed"),
            ("SIGTERM", lambda: self.edited("pipe", "sigterm"), "SIGTERM"),
            ("the close box after a failed write", lambda: self.edited("full", "close"), None),
            ("SIGTERM after a failed write", lambda: self.edited("full", "sigterm"), None),
        ]
        entries = manual_exit_statuses(MANUAL)
        for name, run, words in cases:
            with self.subTest(name):
                status, said = run()
                heading = str(status) if status >= 0 else "128 + the signal's number"
                if said:
                    where = [e["status"] for e in entries if said in e["quotes"]]
                else:
                    where = [e["status"] for e in entries if words in e["text"]]
                self.assertEqual(where, [heading], said or words)

    def test_the_readme_quotes_what_the_manual_page_quotes(self):
        quoted = set(manual_quotes(MANUAL))
        for line in readme_quotes(readme()):
            if line.startswith(PROGRAM):
                with self.subTest(line):
                    self.assertIn(line, quoted)


if __name__ == "__main__":
    unittest.main()
