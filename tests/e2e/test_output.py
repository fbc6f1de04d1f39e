"""Standard output at the process's edges: every record reaches its reader, or the operator is
told. One table of outputs, one of edges, one of closed streams (OutputTest); one of ends with
2,000 lines waiting and one of readers at an end (EndsTest, a suite of its own); each row
starts a program of its own."""

import fcntl
import json
import os
import pty
import re
import resource
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import test_fatal_errors
from harness import (BACKEND, DEADLINE, App, AppTestCase, Display, WineApp, record,
                     wait_until)

F_SETPIPE_SZ = 1031
TITLE = "machparam"
# How long the program waits for a reader that takes nothing before it gives up.
PATIENCE = 5.0


# Said when the last record a stream holds could not be taken back whole.
CUT = f"{TITLE}: the last record written to standard output is cut"


def state_line(port):
    """A record's line as the program writes it."""
    return json.dumps(record(com=port), separators=(",", ":")).encode()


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


class Rows:
    """What the rows of both test cases share."""

    def setUp(self):
        """Each row starts a program of its own."""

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


class OutputTest(Rows, AppTestCase):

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
                # Wine's handle for a file the shell gives it refuses to be cut: the part of
                # the last record stays, and that is said.
                uncut = BACKEND == "wine" and way == "shell"
                said = lost(4, error)
                run.ended(1, said[:1] + [CUT] * uncut + said[1:])
                with open(out, "rb") as written:
                    data = written.read()
                whole = data[:fit * line]
                self.assertEqual(records(whole), [record(com=4)] * fit)
                rest = data[len(whole):]
                self.assertEqual(rest, state_line(4)[:len(rest)] if uncut else b"")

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

    # The process's edges: each row ends by itself within the patience, with its status, and
    # every edit made is either a whole record the reader got or counted as not delivered.
    def test_edges(self):
        both = ("one_stalled_pipe_for_both_streams", "a_reader_that_stops_mid_record")
        for name in ("one_stalled_pipe_for_both_streams", "stdout_full_and_stderr_unread",
                     "a_reader_that_stops_mid_record", "a_file_size_limit",
                     "a_file_size_limit_on_both_streams", "signals_while_at_the_bound",
                     "the_display_lost_while_at_the_bound", "ignored_signals_stay_ignored",
                     "a_long_line_on_standard_error", "two_programs_append_to_one_file",
                     "a_background_job_on_a_terminal_with_tostop",
                     "few_descriptors_at_start", "no_threads_at_start"):
            with self.subTest(name):
                if BACKEND == "wine" and name not in both:
                    self.skipTest("a row of a POSIX process: limits, signals, terminals")
                getattr(self, "edge_" + name)()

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

    def edge_signals_while_at_the_bound(self):
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                self.signal_at_the_bound(sig)

    def signal_at_the_bound(self, sig):
        """The window waits for a reader that takes nothing; the signal ends it all the same."""
        read, write = self.pipe(4096)
        run = started(lambda: Run(self, stdout=write, exe=os.environ["MACHPARAM_SMALL_BOUND_EXE"]),
                      write)
        err = run.app.stderr
        run.keys(edits(1500))
        behind = err.readline().decode()
        self.assertEqual(behind, f"{TITLE}: the reader of standard output has fallen 65536 bytes "
                                 "behind; the window waits for it\n")
        run.app.proc.send_signal(sig)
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

    def edge_ignored_signals_stay_ignored(self):
        """nohup, and a shell script's background job (SIGINT and SIGQUIT ignored): the signal
        sent changes nothing."""
        for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                run = Run(self, preexec=lambda: signal.signal(sig, signal.SIG_IGN))
                run.keys(edits(1))
                self.assertEqual(run.app.state(), record(com=4))
                run.app.proc.send_signal(sig)
                run.keys(edits(1, port=5))
                self.assertEqual(run.app.state(), record(com=5))
                run.request_close()
                run.ended(0, [])

    def edge_a_long_line_on_standard_error(self):
        """A line too long to wait for standard error's reader (a display name of 70,000
        characters): its drop is said at once, not after the patience."""
        env = dict(self.display.env, DISPLAY=":" + "9" * 70000)
        proc = subprocess.Popen([os.environ["MACHPARAM_EXE"]], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        first = proc.stderr.readline().decode()
        # Said before the end has waited for anything: the program is still there to say it, or
        # has just ended.
        self.assertEqual(first, f"{TITLE}: 1 line for standard error was dropped\n")
        self.assertEqual(proc.wait(timeout=DEADLINE), 1)
        self.assertEqual(proc.stderr.read(), b"")

    def edge_two_programs_append_to_one_file(self):
        """machparam >>log twice, one under a file-size limit: its cut record stays (the other
        may have appended after it) and is said; the other's records are all there."""
        log = tempfile.NamedTemporaryFile(delete=False)
        log.close()
        self.addCleanup(os.remove, log.name)
        other = state_line(6) + b"\n"
        mine = state_line(4) + b"\n"

        def append(port, count, preexec=None):
            with open(log.name, "ab") as out:
                run = Run(self, stdout=out, preexec=preexec)
            run.keys(edits(count, port))
            run.answers()
            run.request_close()
            return run
        append(6, 30).ended(0, [])
        limit_at = 30 * len(other) + 10 * len(mine) + 20
        append(4, 12, limit(resource.RLIMIT_FSIZE, limit_at)).ended(1, [
            f"{TITLE}: cannot write the record to standard output: File too large", CUT,
            f"{TITLE}: 2 records were not delivered to standard output"])
        append(6, 30).ended(0, [])
        with open(log.name, "rb") as written:
            data = written.read()
        self.assertEqual(data, other * 30 + mine * 10 + mine[:20] + other * 30)

    def edge_a_background_job_on_a_terminal_with_tostop(self):
        """A background job of a shell with job control, its output the terminal with
        `stty tostop`: the first record stops it, as it stops cat."""
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        # The shell stays, as a login shell would: an orphaned job would be let go.
        shell = ["setsid", "-c", "sh", "-c",
                 'set -m; stty tostop; "$@" & echo $! >&2; exec sleep 600', "sh",
                 os.environ["MACHPARAM_EXE"]]
        try:
            proc = subprocess.Popen(shell, env=self.display.env, stdin=slave, stdout=slave,
                                    stderr=subprocess.PIPE)
        finally:
            os.close(slave)
        pid = int(proc.stderr.readline())

        def end():
            os.kill(pid, signal.SIGKILL)
            proc.kill()
            proc.wait()
        self.addCleanup(end)
        self.addCleanup(proc.stderr.close)
        display = self.display
        wait_until(lambda: display.run("xdotool", "search", "--onlyvisible", "--pid", str(pid),
                                       check=False).strip(), "the window to be mapped")
        display.run("xdotool", "key", "--delay", "1", *edits(1))

        def state():
            with open(f"/proc/{pid}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0]
        wait_until(lambda: state() == "T", "the program to be stopped")
        readable, _, _ = select.select([master], [], [], 0)
        self.assertEqual(readable, [], "a record reached the terminal")

    # Both builds: a standard error that takes nothing does not hold up the window or the end,
    # also when the toolkit has something to say as it starts, before the program's threads.
    def test_a_stalled_standard_error(self):
        rows = [("a_quiet_start", False), ("a_toolkit_warning_at_start", True)]
        for name, warned in rows:
            with self.subTest(name):
                if warned and BACKEND == "wine":
                    self.skipTest("the warning is GTK's, from a style sheet of the user's")
                env = self.a_gtk_warning_at_start() if warned else None
                _, out = self.pipe(4096)
                _, err = self.pipe(4096, full=True)
                run = started(lambda: Run(self, stdout=out, stderr=err, env=env), out, err)
                run.edit_and_close(300)
                self.assertEqual(self.ends_by_itself(run), 1)

    def a_gtk_warning_at_start(self):
        """The variables of a home whose GTK style sheet GTK warns about as it starts."""
        home = tempfile.mkdtemp(prefix="machparam-home-")
        self.addCleanup(shutil.rmtree, home, True)
        os.makedirs(os.path.join(home, ".config", "gtk-3.0"))
        with open(os.path.join(home, ".config", "gtk-3.0", "gtk.css"), "w") as css:
            css.write("not a style sheet {{{ color: ;\n")
        return {"HOME": home}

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
        status, err = self.start_failure(command)
        # The toolkit starts before the program's threads and may warn first (as nobody, about
        # the accessibility bus it cannot reach); the program's own line, its only one, ends it.
        line = (f"{TITLE}: cannot start the thread that writes standard error: "
                "Resource temporarily unavailable\n")
        self.assertEqual(status, 1, err)
        self.assertTrue(err.endswith(line), err)
        self.assertEqual([each for each in err.splitlines(True) if each.startswith(TITLE)],
                         [line])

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
        env = self.a_gtk_warning_at_start() if warned else {}
        run = Run(self, stdout=subprocess.PIPE if warned else None, shell=shell, env=env)
        for digit in ("5", "6"):
            run.keys(edits(1, digit))
            run.answers(digit)
        if warned:
            self.assertEqual(run.app.state(), record(com=5))
            self.assertEqual(run.app.state(), record(com=6))
        run.request_close()
        run.ended(0, [])


class EndsTest(Rows, AppTestCase):
    """The ends and the readers at them: the longer rows, a suite of their own."""

    # The ends, each with 2,000 lines waiting for a reader that reads once the end has begun.
    def test_ends(self):
        ends = [("close", None, 0, []), ("abort", None, 0, [])]
        if BACKEND == "wine":
            ends += [("session_end", None, 0, [])]
        if BACKEND == "gtk":
            # Every signal whose default is to end a process ends it by that signal once the
            # records are written; SIGQUIT's core is not kept here (RLIMIT_CORE 0).
            ends += [("signal", sig, -sig, []) for sig in (
                signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1,
                signal.SIGUSR2, signal.SIGALRM, signal.SIGRTMIN)]
            ends += [("display_lost", None, 1, [f"{TITLE}: lost the connection to the display"]),
                     ("reader_takes_nothing", None, 1, None),
                     ("reader_takes_nothing", signal.SIGUSR1, 1, None),
                     # The core is the point of SIGQUIT: the count first, then the signal.
                     ("reader_takes_nothing", signal.SIGQUIT, -signal.SIGQUIT, None)]
        for name, sig, status, stderr in ends:
            with self.subTest(name, signal=sig and signal.Signals(sig).name):
                self.end(name, status, stderr, sig)

    def end(self, name, status, stderr, sig=None):
        session = self.session
        if name == "display_lost":
            # A display of its own, since this row ends it.
            session = type("Session", (), {"display": Display(self.display.ppi)})()
            self.addCleanup(session.display.close)
        run = Run(self, session=session, preexec=limit(resource.RLIMIT_CORE, 0))
        out = run.app.proc.stdout
        fcntl.fcntl(out.fileno(), F_SETPIPE_SZ, 4096)
        run.keys(edits(2000))
        run.answers()  # every edit is done
        if sig:
            run.app.proc.send_signal(sig)
        elif name == "close" or name == "reader_takes_nothing":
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
        elif name == "display_lost":
            session.display.xvfb.kill()
            session.display.xvfb.wait()
        if name == "reader_takes_nothing":
            started = time.monotonic()
            run.ended(status, rf"^{TITLE}: (\d+) records were not delivered to standard "
                              rf"output: its reader took nothing for 5 seconds\n$")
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

    # Both builds: a reader that keeps reading, however slowly, is waited for and gets every
    # record; one that stops is given up on, and the count adds up whatever it takes around
    # the instant of the give-up.
    def test_readers(self):
        rate = 700 if BACKEND == "gtk" else 1500
        with self.subTest("slow_reader", rate=rate):
            self.slow_reader(rate)
        for offset in (-0.2, -0.05, 0, 0.05, 0.2):
            with self.subTest("takes_at_the_give_up", offset=offset):
                self.takes_at_the_give_up(offset)

    def slow_reader(self, rate):
        """A reader of rate bytes a second: slower than a pipe's page in the patience."""
        read, write = self.pipe(4096)
        run = started(lambda: Run(self, stdout=write), write)
        run.edit_and_close(150)
        got = b""
        while chunk := os.read(read, rate // 10):
            got += chunk
            # The reader's pace is the row itself.
            time.sleep(0.1)
        self.assertEqual(whole_lines(self, got)[0], [record(com=4)] * 150)
        run.ended(0, [])

    def takes_at_the_give_up(self, offset):
        """8 KiB taken at the close, then 8 KiB offset seconds from the patience after it."""
        read, write = self.pipe(4096)
        run = started(lambda: Run(self, stdout=write), write)
        run.edit_and_close(400)

        def take(size):
            data = b""
            while len(data) < size and (chunk := os.read(read, size - len(data))):
                data += chunk
            return data
        taken = take(8192)
        # The instant is the row itself.
        time.sleep(max(0.0, PATIENCE + offset))
        taken += take(8192)
        # Then nothing until the end: what the pipe holds then reached it.
        self.assertEqual(self.ends_by_itself(run), 1)
        taken += run.read_all(read)
        got, _ = whole_lines(self, taken)
        _, said = whole_lines(self, run.app.stderr.read())
        self.assertEqual(len(got) + undelivered(self, said, gave_up=True), 400)


if __name__ == "__main__":
    unittest.main()
