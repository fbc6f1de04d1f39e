"""The README and the manual page say what the program does: each way it ends is run, and its
status and its lines on standard error must be the ones the manual page gives that case; every
start that fails, each limit raised step by step until the window opens, says a line the
manual page gives status 1; the lines the README quotes must be ones the manual page quotes;
mandoc finds nothing to say about the page."""

import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import unittest

from documents import SOURCE, manual, manual_exit_statuses, manual_quotes, readme, readme_quotes

sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from harness import DEADLINE, App, Session, refusing_server  # noqa: E402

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


def no_display_env(**display):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND")}
    env.update(display)
    return env


def a_user_of_its_own():
    """A user id no process runs as, for a limit on the user's processes that counts this
    program's alone."""
    taken = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            taken.add(os.stat(f"/proc/{pid}").st_uid)
        except FileNotFoundError:
            pass  # it has ended since
    return next(uid for uid in range(61000, 62000) if uid not in taken)


class FailedStartsTest(unittest.TestCase):
    """Each start that fails, found by running the program under a limit raised one step at a
    time until its window opens, or in a place without a display: whatever threads it starts
    and whatever the toolkit needs, the line it ends with is one the manual page gives."""

    @classmethod
    def setUpClass(cls):
        cls.session = Session(96)
        cls.addClassCleanup(cls.session.close)
        entries = manual_exit_statuses(MANUAL)
        cls.quoted = [line for e in entries if e["status"] == "1"
                      for block in e["quotes"] for line in block]

    def assert_documented(self, line):
        """A line the manual page gives status 1: as it stands, with the display's name as the
        page writes it; or a library's own message, passed on after its name, of a library
        whose messages the page shows."""
        line = re.sub(r"(?<= ):\d+\b", ":0", line)
        library = re.match(r"machparam: (GLib|Gdk|Gtk|Pango)[\w-]*: ", line)
        if library:
            self.assertTrue([q for q in self.quoted if q.startswith(library.group(0))], line)
        else:
            self.assertIn(line, self.quoted)

    def start(self, prefix=(), env=None, preexec=None):
        """One start on the test's display, or none when env names none: its status, or None
        once its window opened (it is then closed), and its own lines on standard error."""
        out, err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        started = []

        def popen(command, session_env):
            started.append(subprocess.Popen([*prefix, *command], env=env or session_env,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                            preexec_fn=preexec))
            return started[0]
        try:
            app = App(self.session, EXE, popen=popen)
        except AssertionError as ended:
            if "ended before its window" not in str(ended):
                raise
            status = started[0].wait(DEADLINE)
        else:
            app.close()
            return None, []
        out.seek(0)
        err.seek(0)
        self.assertEqual(out.read(), b"", "standard output holds the records alone")
        said = err.read().decode(errors="replace").splitlines()
        return status, said

    def failed(self, prefix=(), env=None, preexec=None):
        """A start that must fail: its status and the last of its own lines."""
        proc = subprocess.run([*prefix, EXE], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, preexec_fn=preexec, timeout=DEADLINE,
                              check=False)
        self.assertEqual(proc.stdout, b"", "standard output holds the records alone")
        own = [line for line in proc.stderr.decode(errors="replace").splitlines()
               if line.startswith(PROGRAM)]
        return proc.returncode, own

    def raised_until_the_window_opens(self, first, limited):
        """The lines of each failed start as limited(n) limits it, from n = first up to the
        first start that opens its window."""
        seen = []
        for n in range(first, first + 100):
            status, said = self.start(*limited(n))
            if status is None and not said:
                return seen
            seen.append((n, [line for line in said if line.startswith(PROGRAM)]))
        self.fail(f"no window up to a limit of {first + 100}")

    def check_each(self, seen, what):
        for n, own in seen:
            with self.subTest(what, limit=n):
                # The program's own line ends it; the toolkit may have warned first.
                self.assertTrue(own, "the start failed without a line of its own")
                for line in own:
                    self.assert_documented(line)

    def test_too_few_threads(self):
        if os.geteuid() != 0:
            self.skipTest("the limit counts all the user's processes: a user of its own, "
                          "which this program alone runs as, takes root")
        uid = str(a_user_of_its_own())
        user = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups"]
        seen = self.raised_until_the_window_opens(
            1, lambda n: ([*user, "prlimit", f"--nproc={n}"],))
        # Each of the program's own threads, in the order it starts them, and then GLib's.
        threads = [own[-1] for _, own in seen if own and " cannot start the thread " in own[-1]]
        self.assertTrue(threads, seen)
        self.check_each(seen, "threads")

    def test_too_few_descriptors(self):
        # Fewer than 4 and the dynamic loader cannot load the libraries: the program never runs.
        seen = self.raised_until_the_window_opens(
            4, lambda n: ((), None, lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (n, n))))
        self.assertTrue(seen, "no start failed for want of descriptors")
        self.check_each(seen, "descriptors")

    def test_no_display(self):
        runtime = tempfile.mkdtemp(prefix="machparam-runtime-")
        self.addCleanup(os.rmdir, runtime)
        refusing, cookies = refusing_server(self)
        cases = [("none", {}), ("unreachable", {"DISPLAY": ":65000"}),
                 ("refused", {"DISPLAY": refusing, "XAUTHORITY": cookies + ".none"}),
                 ("Wayland forced", {"GDK_BACKEND": "wayland", "DISPLAY": ":65000"}),
                 ("no backend of this program", {"GDK_BACKEND": "broadway"})]
        for name, display in cases:
            with self.subTest(name):
                status, own = self.failed(env=no_display_env(XDG_RUNTIME_DIR=runtime, **display))
                self.assertEqual(status, 1)
                self.assertEqual(len(own), 1, own)
                self.assert_documented(own[0])

    def start_limited(self, limit):
        """One start with its address space limited to limit bytes: its status, "window" once
        its window is mapped, or "waits on Xlib" when, at the deadline, its window's thread still
        waits in poll(2) for ever on one descriptor: Xlib's wait for a reply that never comes
        once an allocation on the way to it failed. Then its lines on standard error; the
        program is ended."""
        out, err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        proc = subprocess.Popen(
            [EXE], env=self.session.display.env, stdin=subprocess.DEVNULL, stdout=out,
            stderr=err, preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
        try:
            status = proc.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            windows = self.session.display.run("xdotool", "search", "--onlyvisible", "--pid",
                                               str(proc.pid), check=False).split()
            with open(f"/proc/{proc.pid}/syscall") as call:
                # The call's number and arguments; "running" while it runs.
                call = call.read().split()
            poll_for_ever = (len(call) > 3 and call[0] == "7" and int(call[2], 16) == 1 and
                             int(call[3], 16) in (0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF))
            status = "window" if windows else "waits on Xlib" if poll_for_ever else "runs"
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        out.seek(0)
        err.seek(0)
        self.assertEqual(out.read(), b"", "standard output holds the records alone")
        return status, err.read().decode(errors="replace").splitlines()

    def test_too_little_memory(self):
        """Some libraries end a start themselves for want of memory before the window opens:
        GLib's slice allocator, GLib's threads, Xlib and the C library by an abort after a
        message of their own, fontconfig by SIGSEGV; Xlib may also wait for ever for a reply
        that does not come. A start that fails otherwise says its own line, and
        standard output stays the records'. Which allocation fails first moves with the
        program's size, its libraries and the machine's timing, so the limit on the address
        space is raised a step at a time: from one at which the program's own threads cannot
        all start up to the first start that fails on the toolkit's font thread (above it,
        fontconfig may loop for ever reading its configuration), or opens its window."""
        library_abort = re.compile(r"\*\*\*MEMORY-ERROR\*\*\*: |GLib \(gthread-posix\.c\): "
                                   r"Unexpected error|Unexpected error\.$|"
                                   r"machparam: \.\./\.\./src/xcb_io\.c:\d+: .*: Assertion ")
        font_thread = PROGRAM + "GLib: creating thread '[pango] FcInit': "
        step = 64 << 10
        first = 56 << 20
        own_lines = 0
        # Up to 86 MiB: the toolkit starts before the program's threads and takes what room it
        # finds, so the font thread is first refused near 79 MiB.
        for limit in range(first, first + 480 * step, step):
            status, said = self.start_limited(limit)
            if status == "window":
                break
            if status == -signal.SIGSEGV or status == "waits on Xlib":
                continue
            if status == -signal.SIGABRT and any(map(library_abort.match, said)):
                continue
            own = [line for line in said if line.startswith(PROGRAM)]
            with self.subTest(limit=limit >> 10, said=said):
                self.assertEqual(status, 1)
                self.assertTrue(own, "the start failed without a line of its own")
                for line in own:
                    self.assert_documented(line)
                own_lines += 1
            if own and own[-1].startswith(font_thread):
                break
        else:
            self.fail(f"no start reached the toolkit's font thread up to {limit >> 10} KiB")
        if own_lines == 0:
            self.skipTest("a library ended every start that failed for want of memory")

    def test_mandoc_finds_nothing_to_say(self):
        result = subprocess.run(["mandoc", "-T", "lint", "-W", "style",
                                 os.environ["MACHPARAM_MANUAL"]], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))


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
                    where = [e["status"] for e in entries
                             if all(line in sum(e["quotes"], []) for line in said)]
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
