"""The program's arguments: --version and --help are answered and the program ends without a
window; any other argument is refused in one line naming it, with status 2. The first argument
decides. The GTK build runs without a display, so that a program that went on to open its
window would fail instead; the Windows build runs under Wine, where an answer that has no
stream to go to is shown in a message box."""

import os
import re
import select
import subprocess
import tempfile
import time
import unittest

import test_fatal_errors
from harness import BACKEND, DEADLINE, Session

EXE = os.environ["MACHPARAM_EXE"]
# The build's own version, from its project().
VERSION = os.environ["MACHPARAM_VERSION"]
USAGE = "Usage: machparam [--help | --version]\n"


def refusal(shown):
    return f'machparam: unknown argument "{shown}"; machparam --help lists the ones it takes\n'


class CommandLineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if BACKEND == "wine":
            cls.session = Session.get(96)
            cls.display = cls.session.display
        else:
            # An empty runtime folder: no compositor of this session's user can answer.
            cls.runtime = tempfile.mkdtemp(prefix="machparam-runtime-")
            cls.addClassCleanup(os.rmdir, cls.runtime)

    def run_program(self, arguments, streams=""):
        """Runs the program with arguments, its streams redirected as the shell words say."""
        if BACKEND == "wine":
            command, env = ["wine", EXE], self.session.wine.env
        else:
            command = [EXE]
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND")}
            env["XDG_RUNTIME_DIR"] = self.runtime
        proc = subprocess.Popen(["sh", "-c", f'exec "$@" {streams}', "sh", *command, *arguments],
                                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        return proc

    def finished(self, proc):
        try:
            out, err = proc.communicate(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end: it went on to its window")
        # Windows writes its text streams' line ends as CR LF.
        return (proc.returncode, out.decode().replace("\r\n", "\n"),
                err.decode().replace("\r\n", "\n"))

    def test_answers_and_refusals(self):
        version = f"machparam {VERSION}\n"
        cases = [
            (["--version"], 0, version, ""),
            (["--version", "--no-such-option"], 0, version, ""),
            (["--no-such-option", "--version"], 2, "", refusal("--no-such-option")),
            (["--versio"], 2, "", refusal("--versio")),
            (["-h"], 2, "", refusal("-h")),
            (["COM3"], 2, "", refusal("COM3")),
            ([""], 2, "", refusal("")),
            # A control character would break the line or command the terminal.
            (["a\nb\x1b[2J"], 2, "", refusal("a\\x0ab\\x1b[2J")),
            # And so would a C1 control (NEL, CSI) written as UTF-8.
            (["a\u0085b\u009b2J"], 2, "", refusal("a\\xc2\\x85b\\xc2\\x9b2J")),
        ]
        # Named as typed, in UTF-8: accented letters and the euro sign, which Windows' ANSI code
        # page holds in bytes of its own, and characters it cannot hold at all.
        cases += [([typed], 2, "", refusal(typed)) for typed in (
            "Pol\u00e9", "--bogus-\u00e4\u00f6\u00fc\u20ac", "--x-\u65e5\u672c", "\U0001f600")]
        for arguments, status, out, err in cases:
            with self.subTest(arguments=arguments):
                self.assertEqual(self.finished(self.run_program(arguments)), (status, out, err))

    def test_help_says_what_the_window_does_where_records_go_and_the_statuses(self):
        status, out, err = self.finished(self.run_program(["--help", "--version"]))
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith(USAGE), out)
        for words in ("X1:", "COM:", "standard output", "JSON line", "Exit status: 0",
                      "1 when the start fails", "2 for an unknown"):
            self.assertIn(words, " ".join(out.split()))
        self.assertLessEqual(max(len(line) for line in out.splitlines()), 80)
        # Only the Linux build has a connection to a display that can be lost.
        self.assertEqual("display" in out, BACKEND == "gtk", out)

    def test_an_answer_its_stream_cannot_take(self):
        if BACKEND == "wine":
            # Started without the stream (from Explorer, say): the message box shows it.
            cases = [(["--version"], ">&-", 0, f"machparam {VERSION}"),
                     (["--no-such-option"], "2>&-", 2, refusal("--no-such-option")[:-1])]
            cases += [([argument], "2>&-", 2, refusal(argument)[:-1])
                      for argument in ("--bogus-\u00e4\u00f6\u00fc\u20ac", "--x-\u65e5\u672c")]
            for arguments, streams, status, text in cases:
                with self.subTest(arguments=arguments):
                    proc = self.run_program(arguments, streams)
                    test_fatal_errors.FatalErrorTest.dismiss_message_box(self, text)
                    self.assertEqual(self.finished(proc)[0], status)
        else:
            # Nothing else can show it: it is said on standard error, and the answer failed.
            self.assertEqual(
                self.finished(self.run_program(["--version"], ">/dev/full")),
                (1, "", "machparam: cannot write to standard output: No space left on device\n"))
            # A refusal that a standard error whose reader has gone cannot take keeps its status:
            # the status is the answer too.
            read, write = os.pipe()
            os.close(read)
            try:
                proc = subprocess.Popen([EXE, "--no-such-option"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=write)
            finally:
                os.close(write)
            self.assertEqual(proc.wait(timeout=DEADLINE), 2)


class ConsoleTest(unittest.TestCase):
    """An answer on a Windows console, as cmd in a console window shows it: Wine's console on a
    terminal of the test's own (a pseudo-terminal), which it draws in UTF-8 whatever the console
    was given. Bytes written to the console as they are would show in its code page."""

    @classmethod
    def setUpClass(cls):
        if BACKEND != "wine":
            raise unittest.SkipTest("a console is the Windows build's")
        try:
            import pty
            master, slave = pty.openpty()
        except (ImportError, OSError) as error:
            raise unittest.SkipTest(f"no terminal to read a console through: {error}")
        os.close(master)
        os.close(slave)
        cls.session = Session.get(96)

    def on_console(self, arguments):
        """The program run by cmd on a console: its status and what the console shows."""
        import pty
        master, slave = pty.openpty()
        env = dict(self.session.wine.env, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        proc = subprocess.Popen(["wine", "cmd", "/c", "Z:" + EXE, *arguments], env=env,
                                stdin=slave, stdout=slave, stderr=slave)
        os.close(slave)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        shown = b""
        end = time.monotonic() + DEADLINE
        with open(master, "rb", buffering=0) as terminal:
            while time.monotonic() < end:
                ready, _, _ = select.select([terminal], [], [], end - time.monotonic())
                try:
                    chunk = terminal.read(65536) if ready else b""
                except OSError:  # the terminal's last writer has gone
                    break
                if not chunk:
                    break
                shown += chunk
        status = proc.wait(timeout=DEADLINE)
        # The console's drawing: cursor and erase commands, CR before each line end.
        shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown).replace(b"\r", b"")
        return status, shown.decode("utf-8", "replace")

    def test_answers_show_as_typed(self):
        for arguments, status, shown in (
                (["\u00fc\u20ac"], 2, refusal("\u00fc\u20ac")),
                # (Not one beyond the Basic Multilingual Plane: Wine 8's console draws its two
                # UTF-16 halves as two replacement characters.)
                (["--x-\u65e5\u672c"], 2, refusal("--x-\u65e5\u672c")),
                (["--version"], 0, f"machparam {VERSION}\n")):
            with self.subTest(arguments=arguments):
                self.assertEqual(self.on_console(arguments), (status, shown))


if __name__ == "__main__":
    unittest.main()
