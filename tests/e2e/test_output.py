"""Standard output at the process's edges: every record reaches its reader, or the operator is
told. One table of outputs, one of ends with 2,000 lines waiting, one of closed streams; each
row starts a program of its own."""

import fcntl
import json
import os
import pty
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import test_fatal_errors
from harness import BACKEND, DEADLINE, App, AppTestCase, Display, WineApp, record

F_SETPIPE_SZ = 1031
TITLE = "machparam"
# How long the program waits for a reader that takes nothing before it gives up.
PATIENCE = 5.0


def edits(count, port=4):
    """The keys of count finished edits of the port field."""
    return [k for _ in range(count) for k in (*str(port), "Return")]


def lost(n, error=None):
    """The standard error of a run that could not deliver n records."""
    lines = [f"{TITLE}: cannot write the record to standard output: {error}"] if error else []
    return lines + [f"{TITLE}: {n} records were not delivered to standard output"]


class Run:
    """One program with the standard streams a row gives it."""

    def __init__(self, case, stdout=subprocess.PIPE, shell=None, env=None, session=None):
        """shell: a redirection the program is started with ("<&- >&-"); env: more variables."""
        def popen(command, base):
            if shell:
                command = ["sh", "-c", f'exec "$@" {shell}', "sh", *command]
            return subprocess.Popen(command, env=dict(base, **(env or {})), stdout=stdout,
                                    stderr=subprocess.PIPE)
        self.case = case
        kind = WineApp if BACKEND == "wine" else App
        self.app = kind(session or case.session, os.environ["MACHPARAM_EXE"], popen=popen)
        case.addCleanup(self.close_pipes)
        case.addCleanup(self.app.kill)
        self.display = self.app.display

    def close_pipes(self):
        # Standard error is closed by the harness's reader of it.
        if self.app.proc.stdout:
            self.app.proc.stdout.close()

    def keys(self, keys):
        self.display.run("xdotool", "key", "--delay", "1", *keys)

    def answers(self, digit="7"):
        """The window answers: a digit typed is read back from the field."""
        self.display.type(digit)
        self.case.assertEqual(self.app.field_text(), digit)

    def dismiss_failure(self, text):
        """The Windows build shows the failure once in its message box as well."""
        if BACKEND == "wine":
            test_fatal_errors.FatalErrorTest.dismiss_message_box(self.case, text)

    def request_close(self):
        if BACKEND == "wine":
            self.display.key("alt+F4")
        else:
            self.display.run("wmctrl", "-i", "-c", self.app.window)

    def read_all(self, pipe):
        """Everything the program writes until it closes its output; a pty ends with EIO."""
        data = b""
        fd = pipe if isinstance(pipe, int) else pipe.fileno()
        while True:
            try:
                chunk = os.read(fd, 1 << 16)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        return data

    def ended(self, status, stderr):
        """The exit status and standard error (a list of lines)."""
        try:
            code = self.app.proc.wait(timeout=DEADLINE + PATIENCE)
        except subprocess.TimeoutExpired:
            self.case.fail("the program did not end")
        err = self.app.stderr.read().decode().replace("\r\n", "\n")
        self.case.assertEqual(code, status)
        if isinstance(stderr, str):
            self.case.assertRegex(err, stderr)
        else:
            self.case.assertEqual(err.splitlines(), stderr)


def records(data):
    return [json.loads(line) for line in data.decode().splitlines()]


class OutputTest(AppTestCase):
    def setUp(self):
        """Each row starts a program of its own."""

    def test_outputs(self):
        for name in ("full", "reader_gone", "unread_pipe", "unread_terminal"):
            with self.subTest(name):
                getattr(self, "output_" + name)()

    def output_full(self):
        with open("/dev/full", "wb") as full:
            run = Run(self, stdout=full)
        error = "No space left on device"
        run.keys(edits(1))
        run.dismiss_failure(f"cannot write the record to standard output: {error}")
        run.keys(edits(1))
        run.answers()
        run.request_close()
        run.ended(1, lost(2, error))

    def output_reader_gone(self):
        run = Run(self)
        run.keys(edits(1))
        self.assertEqual(run.app.state(), record(com=4))
        run.app.proc.stdout.close()
        run.keys(edits(1))
        run.dismiss_failure("cannot write the record to standard output: Broken pipe")
        run.keys(edits(1))
        run.answers()
        run.request_close()
        run.ended(1, lost(2, "Broken pipe"))

    def output_unread_pipe(self):
        run = Run(self)
        fcntl.fcntl(run.app.proc.stdout.fileno(), F_SETPIPE_SZ, 4096)
        self.unread(run, run.app.proc.stdout)

    def output_unread_terminal(self):
        if BACKEND == "wine":
            # Wine makes a terminal the console of the program it starts.
            self.skipTest("under Wine a terminal is a console, not a redirected output")
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        try:
            run = Run(self, stdout=slave)
        finally:
            os.close(slave)
        self.unread(run, master)

    def unread(self, run, pipe):
        """1,500 edits nobody reads: the window answers, then every line arrives once read."""
        run.keys(edits(1500))
        run.answers()
        run.request_close()
        got = records(run.read_all(pipe))
        self.assertEqual(got, [record(com=4)] * 1500)
        run.ended(0, [])

    # The ends, each with 2,000 lines waiting for a reader that reads once the end has begun.
    def test_ends(self):
        ends = [("close", None, 0, []), ("abort", None, 0, [])]
        if BACKEND == "gtk":
            ends += [("sigterm", None, -signal.SIGTERM, []),
                     ("display_lost", None, 1, [f"{TITLE}: lost the connection to the display"]),
                     ("reader_takes_nothing", None, 1, None)]
        for name, _, status, stderr in ends:
            with self.subTest(name):
                self.end(name, status, stderr)

    def end(self, name, status, stderr):
        session = self.session
        if name == "display_lost":
            # A display of its own, since this row ends it.
            session = type("Session", (), {"display": Display(self.display.ppi)})()
            self.addCleanup(session.display.close)
        run = Run(self, session=session)
        out = run.app.proc.stdout
        fcntl.fcntl(out.fileno(), F_SETPIPE_SZ, 4096)
        run.keys(edits(2000))
        run.answers()  # every edit is done
        if name == "close" or name == "reader_takes_nothing":
            run.request_close()
        elif name == "abort":
            run.app.paste("x")
            self.display.key("Return")
            run.app.dialog()
            self.display.key("Tab", "Return")
        elif name == "sigterm":
            run.app.proc.send_signal(signal.SIGTERM)
        elif name == "display_lost":
            session.display.xvfb.kill()
            session.display.xvfb.wait()
        if name == "reader_takes_nothing":
            started = time.monotonic()
            run.ended(1, rf"^{TITLE}: (\d+) records were not delivered to standard output: "
                         rf"its reader took nothing for 5 seconds\n$")
            self.assertGreaterEqual(time.monotonic() - started, PATIENCE - 1)
            return
        got = records(run.read_all(out))
        self.assertEqual(got, [record(com=4)] * 2000)
        if name == "display_lost":
            stderr = [stderr[0] + " " + session.display.env["DISPLAY"]]
        run.ended(status, stderr)

    # Closed standard streams: the window starts, takes edits and answers; no record reaches
    # the display connection (which would hang the window).
    @unittest.skipIf(BACKEND == "wine", "Wine's loader opens its own files on the descriptors "
                     "it was started without, before the program runs; a Windows program started "
                     "without a standard stream has no handle for it")
    def test_closed_streams(self):
        rows = [("stdin_and_stdout", "<&- >&-", False), ("stderr_with_a_gtk_warning", "2>&-", True)]
        for name, shell, warned in rows:
            with self.subTest(name):
                self.closed(shell, warned)

    def closed(self, shell, warned):
        env = {}
        if warned:
            home = tempfile.mkdtemp(prefix="machparam-home-")
            self.addCleanup(shutil.rmtree, home, True)
            os.makedirs(os.path.join(home, ".config", "gtk-3.0"))
            with open(os.path.join(home, ".config", "gtk-3.0", "gtk.css"), "w") as css:
                css.write("not a style sheet {{{ color: ;\n")
            env["HOME"] = home
        run = Run(self, stdout=subprocess.PIPE if warned else None, shell=shell, env=env)
        for digit in ("5", "6"):
            run.keys(edits(1, digit))
            run.answers(digit)
        if warned:
            self.assertEqual(run.app.state(), record(com=5))
            self.assertEqual(run.app.state(), record(com=6))
        run.request_close()
        run.ended(0, [])


if __name__ == "__main__":
    unittest.main()
