"""Standard output at the process's edges: every record reaches its reader, or the operator is
told. One table of outputs, one of ends with 2,000 lines waiting, one of closed streams; each
row starts a program of its own."""

import fcntl
import json
import os
import pty
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import threading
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

    def __init__(self, case, stdout=subprocess.PIPE, shell=None, env=None, session=None,
                 stderr=subprocess.PIPE, preexec=None, exe=None, wine_output=None):
        """shell: a redirection the program is started with ("<&- >&-"); env: more variables;
        preexec: run in the child before the program (limits); exe: another build of it;
        wine_output: a file that Wine's cmd redirects standard output to, as a Windows user's
        "machparam > out.txt" does (Wine's own handle for a file it is given cannot be cut)."""
        def popen(command, base):
            if wine_output:
                windows = [("Z:" + p).replace("/", "\\") for p in (command[-1], wine_output)]
                command = ["wine", "cmd", "/c", f"{windows[0]} > {windows[1]}"]
            if shell:
                command = ["sh", "-c", f'exec "$@" {shell}', "sh", *command]
            return subprocess.Popen(command, env=dict(base, **(env or {})), stdout=stdout,
                                    stderr=stderr, preexec_fn=preexec)
        self.case = case
        kind = WineApp if BACKEND == "wine" else App
        self.app = kind(session or case.session, exe or os.environ["MACHPARAM_EXE"], popen=popen)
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

    def edit_and_close(self, count):
        """count finished edits, the window answering after them, then the close box."""
        self.keys(edits(count))
        self.answers()
        self.request_close()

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


UNDELIVERED = re.compile(rf"^{TITLE}: (\d+) records? (?:was|were) not delivered to standard "
                         r"output(: its reader took nothing for 5 seconds)?$")


def whole_lines(case, data):
    """The records and the program's lines in what a reader got: each line whole."""
    text = data.decode().replace("\r\n", "\n")
    case.assertTrue(text == "" or text.endswith("\n"), f"a cut last line: {text[-80:]!r}")
    got, said = [], []
    for line in text.splitlines():
        if line.startswith("{"):
            got.append(json.loads(line))
        else:
            case.assertTrue(line.startswith(f"{TITLE}: "), f"not a whole line: {line!r}")
            said.append(line)
    return got, said


def undelivered(case, said, gave_up=None):
    """The count of the line that says how many records were not delivered, which comes last."""
    case.assertTrue(said, "nothing said")
    match = UNDELIVERED.match(said[-1])
    case.assertTrue(match, f"the count is not the last line: {said}")
    if gave_up is not None:
        case.assertEqual(bool(match.group(2)), gave_up, said[-1])
    return int(match.group(1))


def limit(resource_kind, value):
    return lambda: resource.setrlimit(resource_kind, (value, value))


def pipe(size=None):
    """A pipe, its write end holding size bytes at most."""
    read, write = os.pipe()
    if size:
        fcntl.fcntl(write, F_SETPIPE_SZ, size)
    return read, write


def started(start, *writes):
    """The Run that start() makes, the write ends it was given closed on the test's side."""
    try:
        return start()
    finally:
        for write in writes:
            os.close(write)


class OutputTest(AppTestCase):
    def setUp(self):
        """Each row starts a program of its own."""

    def test_outputs(self):
        for name in ("full", "filling_disk", "reader_gone", "unread_pipe", "unread_terminal"):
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

    def output_filling_disk(self):
        """A disk with one or two pages free, filled part-way through a record: the file keeps
        whole records, and the count said is of those that are not in it."""
        folder = tempfile.mkdtemp(prefix="machparam-disk-")
        self.addCleanup(os.rmdir, folder)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("a small disk needs a tmpfs mounted, which this user may not: " +
                          mounted.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", folder], check=True)
        error = "No space left on device"
        # A record's line, with the line end of the build's text streams.
        line = len(json.dumps(record(com=4), separators=(",", ":"))) + (2 if BACKEND == "wine"
                                                                         else 1)
        # Under Wine a file can also be given by the shell, as "wine machparam.exe > out.txt".
        ways = ("cmd", "shell") if BACKEND == "wine" else ("shell",)
        for free, way in [(free, way) for free in (4096, 8192) for way in ways]:
            with self.subTest(free=free, redirected_by=way):
                for name in os.listdir(folder):
                    os.remove(os.path.join(folder, name))
                stat = os.statvfs(folder)
                with open(os.path.join(folder, "filler"), "wb") as filler:
                    filler.write(b"\0" * (stat.f_bavail * stat.f_frsize - free))
                out = os.path.join(folder, "out.txt")
                if way == "cmd":
                    run = Run(self, stdout=subprocess.DEVNULL, wine_output=out)
                else:
                    with open(out, "wb") as stdout:
                        run = Run(self, stdout=stdout)
                # The last edit's record is the one cut off; those after the failure are not
                # written at all.
                fit = free // line
                run.keys(edits(fit + 1))
                run.dismiss_failure(f"cannot write the record to standard output: {error}")
                run.keys(edits(3))
                run.answers()
                run.request_close()
                run.ended(1, lost(4, error))
                with open(out, "rb") as written:
                    data = written.read()
                whole = data[:fit * line]
                self.assertEqual(records(whole), [record(com=4)] * fit)
                if BACKEND == "wine" and way == "shell":
                    self.skipTest("Wine's handle for a file the shell gives it refuses to be "
                                  "cut: the part of the last record stays")
                self.assertEqual(data, whole)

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
        if BACKEND == "wine":
            ends += [("session_end", None, 0, [])]
        if BACKEND == "gtk":
            ends += [("sigterm", None, -signal.SIGTERM, []),
                     ("sighup", None, -signal.SIGHUP, []),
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
        elif name == "session_end":
            # Log-off: the probe asks and tells every window as the system does, and ends the
            # process once they have been told, while this thread reads.
            answers = []
            ender = threading.Thread(target=lambda: answers.append(
                run.app.wine._ask(f"endsession {run.app.hwnd}")))
            ender.start()
            self.addCleanup(ender.join)
        elif name in ("sigterm", "sighup"):
            run.app.proc.send_signal(getattr(signal, name.upper()))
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
        if name == "session_end":
            ender.join()
            self.assertEqual(answers, [{"agreed": True}])
        self.assertEqual(got, [record(com=4)] * 2000)
        if name == "display_lost":
            stderr = [stderr[0] + " " + session.display.env["DISPLAY"]]
        run.ended(status, stderr)

    # The process's edges: each row ends by itself within the patience, with its status, and
    # every edit made is either a whole record the reader got or counted as not delivered.
    @unittest.skipIf(BACKEND == "wine", "the rows of a POSIX process: pipes shared by both "
                     "streams, limits, signals")
    def test_edges(self):
        for name in ("one_stalled_pipe_for_both_streams", "stdout_full_and_stderr_unread",
                     "a_reader_that_stops_mid_record", "a_file_size_limit",
                     "a_file_size_limit_on_both_streams", "sigterm_while_at_the_bound",
                     "the_display_lost_while_at_the_bound",
                     "few_descriptors_at_start", "no_threads_at_start"):
            with self.subTest(name):
                getattr(self, "edge_" + name)()

    def pipe(self, size=None, full=False):
        """A pipe the test reads from, or not; full: nothing more fits."""
        read, write = pipe(size)
        self.addCleanup(os.close, read)
        if full:
            os.write(write, b"#" * size)
        return read, write

    def ends_by_itself(self, run):
        """The exit status of a program that ends within the patience (and the test's deadline)."""
        try:
            return run.app.proc.wait(timeout=PATIENCE + DEADLINE)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end by itself")

    def edge_one_stalled_pipe_for_both_streams(self):
        """machparam 2>&1 | tee log, with tee stopped: the count comes after the records."""
        read, write = self.pipe()
        run = started(lambda: Run(self, stdout=write, stderr=write), write)
        run.edit_and_close(1200)
        self.assertEqual(self.ends_by_itself(run), 1)
        got, said = whole_lines(self, run.read_all(read))
        self.assertEqual(got, [record(com=4)] * len(got))
        self.assertLess(len(got), 1200)
        # The count is said where the full pipe has room for it; then it is exact.
        if said:
            self.assertEqual(len(got) + undelivered(self, said, gave_up=True), 1200)

    def edge_stdout_full_and_stderr_unread(self):
        """The failure cannot be said: the end does not wait for it beyond the patience."""
        _, write = self.pipe(4096, full=True)
        with open("/dev/full", "wb") as full:
            run = started(lambda: Run(self, stdout=full, stderr=write), write)
        run.edit_and_close(2)
        self.assertEqual(self.ends_by_itself(run), 1)

    def edge_a_reader_that_stops_mid_record(self):
        """A reader that takes 8 KiB and then nothing holds whole records only."""
        read, write = self.pipe(4096)
        run = started(lambda: Run(self, stdout=write), write)
        taken = []

        def take():
            while sum(map(len, taken)) < 8192:
                taken.append(os.read(read, 8192 - sum(map(len, taken))))
                if not taken[-1]:
                    break
        # The reader starts once most records wait: they are written in large batches.
        run.keys(edits(400))
        run.answers()
        reader = threading.Thread(target=take)
        reader.start()
        reader.join(DEADLINE)
        run.request_close()
        self.assertEqual(self.ends_by_itself(run), 1)
        got, _ = whole_lines(self, b"".join(taken) + run.read_all(read))
        _, said = whole_lines(self, run.app.stderr.read())
        self.assertEqual(len(got) + undelivered(self, said, gave_up=True), 400)

    def file_size_limited(self, both):
        """Standard output (and standard error, both) a file that can grow to 4 KiB."""
        out = tempfile.TemporaryFile()
        self.addCleanup(out.close)
        run = Run(self, stdout=out, stderr=out if both else subprocess.PIPE,
                  preexec=limit(resource.RLIMIT_FSIZE, 4096))
        run.edit_and_close(100)
        self.assertEqual(self.ends_by_itself(run), 1, "a write error, not SIGXFSZ")
        out.seek(0)
        got, said = whole_lines(self, out.read())
        self.assertEqual(got, [record(com=4)] * len(got))
        self.assertGreater(len(got), 50)
        return run, got, said

    def edge_a_file_size_limit(self):
        run, got, _ = self.file_size_limited(both=False)
        _, said = whole_lines(self, run.app.stderr.read())
        self.assertEqual(said[0], f"{TITLE}: cannot write the record to standard output: "
                                  "File too large")
        self.assertEqual(len(said), 2)
        self.assertEqual(len(got) + undelivered(self, said, gave_up=False), 100)

    def edge_a_file_size_limit_on_both_streams(self):
        """machparam >log 2>&1: whatever of the lines does not fit is left out whole."""
        self.file_size_limited(both=True)

    def edge_sigterm_while_at_the_bound(self):
        """The window waits for a reader that takes nothing; SIGTERM ends it all the same."""
        read, write = self.pipe(4096)
        run = started(lambda: Run(self, stdout=write, exe=os.environ["MACHPARAM_SMALL_BOUND_EXE"]),
                      write)
        err = run.app.stderr
        run.keys(edits(1500))
        behind = err.readline().decode()
        self.assertEqual(behind, f"{TITLE}: the reader of standard output has fallen 65536 bytes "
                                 "behind; the window waits for it\n")
        run.app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.ends_by_itself(run), 1, "a record was lost")
        got, _ = whole_lines(self, run.read_all(read))
        _, said = whole_lines(self, err.read())
        self.assertEqual(len(got) + undelivered(self, said, gave_up=True), 1500)

    def edge_the_display_lost_while_at_the_bound(self):
        """The X server goes while the window waits: the program ends all the same, naming it.
        The edits the server still held are lost with it: only the count is checked."""
        session = type("Session", (), {"display": Display(self.display.ppi)})()
        self.addCleanup(session.display.close)
        read, write = self.pipe(4096)
        run = started(lambda: Run(self, stdout=write, session=session,
                                  exe=os.environ["MACHPARAM_SMALL_BOUND_EXE"]), write)
        err = run.app.stderr
        run.keys(edits(1500))
        self.assertIn("behind; the window waits for it", err.readline().decode())
        session.display.xvfb.kill()
        session.display.xvfb.wait()
        self.assertEqual(self.ends_by_itself(run), 1)
        got, _ = whole_lines(self, run.read_all(read))
        _, said = whole_lines(self, err.read())
        self.assertEqual(said[0], f"{TITLE}: lost the connection to the display "
                                  f"{session.display.env['DISPLAY']}")
        self.assertGreater(len(got) + undelivered(self, said, gave_up=True), 1000)

    # Both builds: a standard error that takes nothing does not hold up the window or the end.
    def test_a_stalled_standard_error(self):
        _, out = self.pipe(4096)
        _, err = self.pipe(4096, full=True)
        run = started(lambda: Run(self, stdout=out, stderr=err), out, err)
        run.edit_and_close(300)
        self.assertEqual(self.ends_by_itself(run), 1)

    def start_failure(self, command, preexec=None):
        """The status and standard error of a program that must not get as far as its window."""
        proc = subprocess.Popen(command, env=self.display.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                preexec_fn=preexec)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        try:
            _, err = proc.communicate(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end: it went on to its window")
        return proc.returncode, err.decode()

    def edge_few_descriptors_at_start(self):
        for descriptors in (4, 5, 6):
            status, err = self.start_failure([os.environ["MACHPARAM_EXE"]],
                                             limit(resource.RLIMIT_NOFILE, descriptors))
            # The toolkit's libraries may warn first; the program's own line ends it.
            self.assertEqual(status, 1, err)
            self.assertRegex(err, rf"(^|\n){TITLE}: [^\n]+\n$")
            self.assertNotIn("Trace/breakpoint", err)

    def edge_no_threads_at_start(self):
        # The limit counts the user's threads; root's is not enforced, so root runs it as nobody,
        # from a copy nobody can reach (the checkout may be in a folder only root can enter).
        exe = os.environ["MACHPARAM_EXE"]
        user = []
        if os.geteuid() == 0:
            user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
            folder = tempfile.mkdtemp(prefix="machparam-nobody-")
            self.addCleanup(shutil.rmtree, folder, True)
            os.chmod(folder, 0o755)
            exe = shutil.copy(exe, folder)
            if subprocess.run(user + ["test", "-x", exe]).returncode != 0:
                self.skipTest(f"user 65534 cannot reach {folder} (TMPDIR in a closed folder?)")
        command = user + ["prlimit", "--nproc=1", exe]
        self.assertEqual(self.start_failure(command),
                         (1, f"{TITLE}: cannot start the thread that writes standard error: "
                             "Resource temporarily unavailable\n"))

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
