"""Runs machparam, its floors and its peer interleaved on one X server and prints ratios.

Called by bench/run once everything is built. Every program runs once per round (the GTK rows'
rounds first, then the Windows rows'), in an order shuffled afresh every round, so that a
machine getting busier or quieter moves all rows alike and the ratios hold where the absolute
figures wander.
"""

import argparse
import json
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")
MAPWATCH = os.path.join(BUILD, "bench", "mapwatch")
WINDOWS_EXE = os.path.join(ROOT, "build", "windows", "machparam.exe")
BARE_WIN32 = os.path.join(BUILD, "win32", "bare_win32.exe")
BARE_WIN32_CONTROLS = os.path.join(BUILD, "win32", "bare_win32_controls.exe")
DESKTOP_KEEPER = os.path.join(BUILD, "win32", "desktop_keeper.exe")
PPI = 120
IDLE_SECONDS = 10
SETTLE_SECONDS = 0.1
# The rounds' orders are shuffled from this seed, so that a run can be repeated as it was.
ROUND_SEED = 42
WINDOWS_MISSING = "n/a (windows build missing)"
KEYTOMAP = os.path.join(BUILD, "bench", "keytomap")
DIALOG_BENCH = os.path.join(ROOT, "bench", "dialog_bench.py")
PROBE = os.path.join(ROOT, "build", "windows", "tests", "e2e", "win32_probe.exe")
DIALOG_ROUNDS = 15
DIALOG_TARGET = 1.5
STORM = os.path.join(BUILD, "bench", "storm")
STORM_EDITS = (10000, 20000)
STORM_ROUNDS = 9
STORM_TARGET = 0.9
STORM_CPU_TARGET = 1.05
# The system calls of a storm, counted by strace over this many edits, in as many rounds.
SYSCALL_EDITS = 2000
SYSCALL_ROUNDS = 3
START_TARGET = 1.02
INSTRUCTIONS_TARGET = 1.02
STRIPPED_TARGET_KIB = 320
LINUX_PRESET_EXE = os.path.join(ROOT, "build", "linux", "machparam")
STORM_FLOOR = "bare GTK3 window, same labels and entries, a line a Return with write(2)"


# The GTK programs whose instructions to the map are counted.
INSTRUCTION_ROWS = ("machparam", "bare_gtk_fields", "before")


class Program:
    def __init__(self, key, label, command, exe, env=None, wine=False, least=(631, 766)):
        self.key = key
        self.label = label
        self.command = command
        self.exe = exe
        self.env = env or {}
        self.wine = wine
        # The smallest window that can be the program's own: Wine adds its frame, and a
        # smaller first window (Wine's "configuration is being updated") is not the program.
        self.least = least
        self.runs = []
        self.idle = None
        self.instructions = None


def start_display():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
         "-noreset", "-dpi", str(PPI)],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number:
        sys.exit("bench: Xvfb did not start")
    env = dict(os.environ, DISPLAY=":" + number, GDK_BACKEND="x11")
    env.pop("WAYLAND_DISPLAY", None)
    # A home of its own, so that no user's settings or caches tilt one row.
    env["HOME"] = tempfile.mkdtemp(prefix="machparam-bench-")
    # GTK takes its density from this resource; -noreset keeps it for every client.
    subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {PPI}\n", text=True, env=env,
                   check=True)
    return xvfb, env


def prepare_wine(env):
    """A prefix of the bench's own at 120 PPI, with its wineserver kept running (warm); its
    desktop process is kept running as well (start_desktop)."""
    prefix = os.path.join(BUILD, "wineprefix")
    wine_env = dict(env, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    # The persistent server needs the prefix directory to exist; wineboot then fills it.
    os.makedirs(prefix, exist_ok=True)
    subprocess.run(["wineserver", "-p"], env=wine_env, check=True)
    subprocess.run(["wineboot", "-u"], env=wine_env, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                    "REG_DWORD", "/d", str(PPI), "/f"], env=wine_env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return prefix, wine_env


def wine_desktops(prefix):
    """The process ids of the prefix's desktop processes (explorer.exe)."""
    found = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read()
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if b"explorer.exe" in command and f"WINEPREFIX={prefix}".encode() in environ:
            found.add(int(pid))
    return found


def start_desktop(wine_env, prefix):
    """Starts the program that keeps Wine's desktop process running for the whole run, so
    that no measured program starts (and its process group's end stops) the desktop; returns
    it and the desktop's process ids."""
    keeper = subprocess.Popen(["wine", DESKTOP_KEEPER], env=wine_env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    deadline = time.monotonic() + 60
    while not wine_desktops(prefix):
        if time.monotonic() > deadline or keeper.poll() is not None:
            sys.exit("bench: Wine's desktop process did not start")
        time.sleep(0.05)
    return keeper, wine_desktops(prefix)


def watch(program, env, idle=0):
    command = [MAPWATCH, "--timeout", "60"]
    if idle:
        command += ["--idle", str(idle)]
    result = subprocess.run(command + ["--"] + program.command, env=dict(env, **program.env),
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        sys.exit(f"bench: {program.label}: {result.stderr.strip()}")
    run = json.loads(result.stdout)
    if run["width"] < program.least[0] or run["height"] < program.least[1]:
        sys.exit(f"bench: {program.label} first mapped a {run['width']} x {run['height']} window, "
                 "not its own")
    return run


def start_up_rounds(programs, env, rounds):
    """Each program once a round, in an order shuffled afresh every round: each program
    follows each other alike. (A rotation, turned round every other round, had machparam follow
    a Wine program in every other round and its floor never, and the end of a Wine program goes
    on in the wineserver and the desktop process after it has gone.)"""
    order = list(programs)
    shuffle = random.Random(ROUND_SEED)
    for _ in range(rounds):
        shuffle.shuffle(order)
        for program in order:
            # The previous program's teardown finishes first.
            time.sleep(SETTLE_SECONDS)
            program.runs.append(watch(program, env))


def instructions(program, env):
    """The instructions the program runs from exec until its window is mapped and the bench
    ends it (callgrind): unlike its time, a figure that a busy machine does not move."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        result = subprocess.run(
            [MAPWATCH, "--timeout", "120", "--", "valgrind", "--tool=callgrind",
             f"--callgrind-out-file={out}"] + program.command,
            env=dict(env, **program.env), capture_output=True, text=True, timeout=300)
        if result.returncode != 0:
            sys.exit(f"bench: {program.label} under callgrind: {result.stderr.strip()}")
        with open(out) as f:
            return next(int(line.split()[1]) for line in f if line.startswith("summary:"))


def dialog_times(backend, exe):
    """Enter to the error report's map, on a short text and on a 64 KiB paste, in a display
    and Wine prefix of the end-to-end harness's own."""
    env = dict(os.environ, MACHPARAM_BACKEND=backend,
               MACHPARAM_WINEPREFIX=os.path.join(BUILD, "dialog-wineprefix"),
               MACHPARAM_PROBE=PROBE, PYTHONDONTWRITEBYTECODE="1")
    result = subprocess.run([sys.executable, DIALOG_BENCH, exe, KEYTOMAP, str(DIALOG_ROUNDS)],
                            env=env, capture_output=True, text=True, timeout=900)
    if result.returncode != 0:
        sys.exit(f"bench: the dialog on {backend}: {result.stderr.strip()}")
    return json.loads(result.stdout.splitlines()[-1])


def measure_dialogs(windows_exe):
    dialogs = {"machparam (GTK)": dialog_times("gtk", os.path.join(BUILD, "machparam"))}
    if os.path.exists(windows_exe) and os.path.exists(PROBE):
        dialogs["machparam.exe (Wine)"] = dialog_times("wine", windows_exe)
    return dialogs


def storm(command, env, edits):
    result = subprocess.run([STORM, "--timeout", "300", str(edits), "--"] + command, env=env,
                            capture_output=True, text=True, timeout=400)
    if result.returncode != 0:
        sys.exit(f"bench: the storm of {edits} edits on {command[0]}: {result.stderr.strip()}")
    return json.loads(result.stdout)


def storm_rows(baseline):
    rows = {"machparam (GTK)": [os.path.join(BUILD, "machparam")],
            STORM_FLOOR: [os.path.join(BUILD, "bench", "bare_gtk"), "--fields", "--lines"]}
    if baseline:
        rows["machparam before (GTK)"] = [baseline]
    return rows


def system_calls(command, env):
    """The system calls of all the program's threads in a storm of SYSCALL_EDITS edits, from
    its start to its end (strace -f -c): {name: calls}."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "strace.txt")
        storm(["strace", "-f", "-c", "-o", out, "--"] + command, env, SYSCALL_EDITS)
        calls = {}
        with open(out) as f:
            for line in f:
                fields = line.split()
                # "% time, seconds, usecs/call, calls, [errors,] syscall"; the total line too.
                if len(fields) in (5, 6) and fields[3].isdigit():
                    calls[fields[-1]] = int(fields[3])
        return calls


def measure_syscalls(env, baseline):
    """SYSCALL_ROUNDS alternating rounds of each storm row under strace."""
    rows = storm_rows(baseline)
    counts = {label: [] for label in rows}
    for round_index in range(SYSCALL_ROUNDS):
        order = list(rows.items())
        if round_index % 2:
            order.reverse()
        for label, command in order:
            counts[label].append(system_calls(command, env))
    return counts


def measure_storms(env, baseline):
    """Enter pressed and released through XTest as fast as the X server takes it, in the
    window that has the focus, against the floor that writes its line with write(2): for each
    size, STORM_ROUNDS alternating rounds. The processor time (from start to end, start-up
    included) is the figure a busy machine moves least."""
    rows = storm_rows(baseline)
    storms = {}
    for edits in STORM_EDITS:
        runs = {label: [] for label in rows}
        for round_index in range(STORM_ROUNDS):
            order = list(rows.items())
            if round_index % 2:
                order.reverse()
            for label, command in order:
                runs[label].append(storm(command, env, edits))
        storms[edits] = runs
    return storms


def report_storms(storms, syscalls):
    floor = STORM_FLOOR
    print(f"\nA storm of edits: Return pressed and released through XTest as fast as the X "
          f"server takes it, {STORM_ROUNDS} alternating rounds each; the time from the first "
          "press to the last line, from each press to its line, and the program's processor "
          "time from its start to its end after the last line:\n")
    print("| program | edits | edits/s median | latency median ms | p99 ms | longest ms | "
          "CPU ms | CPU µs per edit |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for edits, runs in storms.items():
        for label, results in runs.items():
            def median(field):
                return statistics.median(r[field] for r in results)
            print(f"| {label} | {edits:,} | {median('edits_per_s'):.0f} | "
                  f"{median('latency_median_ms'):.0f} | {median('latency_p99_ms'):.0f} | "
                  f"{median('latency_max_ms'):.0f} | {median('cpu_ms'):.0f} | "
                  f"{median('cpu_ms') * 1e3 / edits:.1f} |")
    print("\n| target (medians of the rounds' ratios) | measured | result |")
    print("|---|---:|---|")
    for edits, runs in storms.items():
        for label in runs:
            if label == floor:
                continue
            value = statistics.median(a["edits_per_s"] / b["edits_per_s"]
                                      for a, b in zip(runs[label], runs[floor]))
            target = label == "machparam (GTK)"
            limit = f" ≥ {STORM_TARGET}" if target else " (no target)"
            print(f"| edits/s in a storm of {edits:,}, {label} / the floor{limit} | "
                  f"{value:.2f} | {verdict(value >= STORM_TARGET) if target else ''} |")
            cpu = statistics.median(a["cpu_ms"] / b["cpu_ms"]
                                    for a, b in zip(runs[label], runs[floor]))
            limit = f" ≤ {STORM_CPU_TARGET}" if target else " (no target)"
            print(f"| CPU in a storm of {edits:,}, {label} / the floor{limit} | {cpu:.2f} | "
                  f"{verdict(cpu <= STORM_CPU_TARGET) if target else ''} |")
    report_syscalls(syscalls)


def report_syscalls(syscalls):
    floor = STORM_FLOOR
    print(f"\nThe system calls of a storm of {SYSCALL_EDITS:,} edits, all threads from the "
          f"start to the end (strace -f -c), the median of {SYSCALL_ROUNDS} alternating rounds, "
          "a line being an edit:\n")
    print("| program | futex calls | futex a line | all system calls | all a line |")
    print("|---|---:|---:|---:|---:|")

    def median(label, name):
        return statistics.median(run.get(name, 0) for run in syscalls[label])

    for label in syscalls:
        futex, total = median(label, "futex"), median(label, "total")
        print(f"| {label} | {futex:,.0f} | {futex / SYSCALL_EDITS:.2f} | {total:,.0f} | "
              f"{total / SYSCALL_EDITS:.2f} |")
    print("\n| target (medians) | measured | result |")
    print("|---|---:|---|")
    for label in syscalls:
        if label == floor:
            continue
        futex, other = median(label, "futex"), median(floor, "futex")
        print(f"| futex calls a line, {label} / the floor (no target) | "
              f"{futex / SYSCALL_EDITS:.2f} / {other / SYSCALL_EDITS:.2f} | |")


def quartiles(values):
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], statistics.median(values), q[2]


def stripped_size(path, wine):
    strip = "x86_64-w64-mingw32-strip" if wine else "strip"
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, os.path.basename(path))
        subprocess.run([strip, "-o", copy, path], check=True, capture_output=True)
        return os.path.getsize(copy)


def dynamic_libraries(path, wine):
    if wine:
        out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True,
                             text=True, check=True).stdout
        return [line.split(":", 1)[1].strip() for line in out.splitlines()
                if line.strip().startswith("DLL Name:")]
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                         check=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]


# Run times that Wine's system directory holds but Windows itself does not ship.
REDISTRIBUTABLES = ("msvcp", "vcruntime", "libstdc++", "libgcc", "libwinpthread")


def non_windows_dlls(dlls, prefix):
    """The DLLs that Windows itself does not provide, judged by Wine's system directory."""
    system = os.path.join(prefix, "drive_c", "windows", "system32")
    present = {name.lower() for name in os.listdir(system)}
    return [dll for dll in dlls
            if dll.lower().startswith(REDISTRIBUTABLES)
            or (dll.lower() not in present and not dll.lower().startswith("api-ms-win-"))]


def core_benchmarks():
    out = subprocess.run(
        # Repetitions shuffled among the benchmarks, so that a busy moment of the machine
        # does not fall on one side of a ratio only.
        [os.path.join(BUILD, "bench", "core_bench"), "--benchmark_format=json",
         "--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.1"],
        capture_output=True, text=True, check=True).stdout
    medians = {}
    for entry in json.loads(out)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            # Time per text or per product, from the items each iteration handles.
            medians[entry["run_name"]] = 1e9 / entry["items_per_second"]
    return medians


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/etc/debian_version") as f:
        debian = f.read().strip()
    return f"{len(os.sched_getaffinity(0))} × {model}, Debian {debian}, kernel {platform.release()}"


def mib(kib):
    return f"{kib / 1024:.1f}"


def verdict(ok):
    return "PASS" if ok else "MISS"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--rounds", type=int, default=31)
    parser.add_argument("--windows-exe", default=WINDOWS_EXE,
                        help="the Windows build to measure under Wine")
    parser.add_argument("--baseline", metavar="DIR",
                        help="also measure an earlier build side by side: DIR/machparam and, "
                             "where present, DIR/machparam.exe")
    parser.add_argument("--dialog-only", action="store_true",
                        help="only the rows of the dialog on a long text")
    parser.add_argument("--storm-only", action="store_true",
                        help="only the rows of a storm of edits")
    parser.add_argument("--startup-only", action="store_true",
                        help="only the start-up rounds of machparam, its GTK floors and a "
                             "--baseline build, and their instructions to the map")
    args = parser.parse_args()
    if args.dialog_only:
        report_dialogs(measure_dialogs(args.windows_exe))
        return
    baseline = args.baseline and os.path.join(args.baseline, "machparam")
    if args.storm_only:
        xvfb, env = start_display()
        try:
            storms = measure_storms(env, baseline)
            syscalls = measure_syscalls(env, baseline)
        finally:
            xvfb.terminate()
            xvfb.wait()
            shutil.rmtree(env["HOME"], ignore_errors=True)
        report_storms(storms, syscalls)
        return

    if args.startup_only:
        report_start_up(measure_start_up(args.rounds, baseline), args.rounds)
        return

    xvfb, env = start_display()
    wine_prefix = None
    keeper = None
    desktop = None
    desktop_kept = False
    try:
        machparam = os.path.join(BUILD, "machparam")
        bare_gtk = os.path.join(BUILD, "bench", "bare_gtk")
        bare_xlib = os.path.join(BUILD, "bench", "bare_xlib")
        programs = [
            Program("machparam", "machparam (GTK)", [machparam], machparam),
            Program("bare_gtk", "bare GTK3 window", [bare_gtk], bare_gtk),
            Program("bare_gtk_fields", "bare GTK3 window, same labels and entries",
                    [bare_gtk, "--fields"], bare_gtk),
            Program("bare_xlib", "bare Xlib window", [bare_xlib], bare_xlib),
            Program("zenity", "zenity --forms, two entries",
                    ["zenity", "--forms", "--add-entry=X1:", "--add-entry=COM:"],
                    shutil.which("zenity"), least=(100, 100)),
        ]
        if baseline:
            programs.append(Program("before", "machparam before (GTK)", [baseline], baseline))
        windows_rows = os.path.exists(args.windows_exe) and os.path.exists(BARE_WIN32)
        if windows_rows:
            wine_prefix, wine_env = prepare_wine(env)
            keeper, desktop = start_desktop(wine_env, wine_prefix)
            wine_only = {k: v for k, v in wine_env.items() if env.get(k) != v}
            programs += [
                Program("machparam_exe", "machparam.exe (Wine)", ["wine", args.windows_exe],
                        args.windows_exe, wine_only, wine=True),
                Program("bare_win32", "bare Win32 window (Wine)", ["wine", BARE_WIN32],
                        BARE_WIN32, wine_only, wine=True),
                Program("bare_win32_controls", "bare Win32 window, same controls (Wine)",
                        ["wine", BARE_WIN32_CONTROLS], BARE_WIN32_CONTROLS, wine_only,
                        wine=True),
            ]
            baseline_exe = args.baseline and os.path.join(args.baseline, "machparam.exe")
            if baseline_exe and os.path.exists(baseline_exe):
                programs.append(Program("before_exe", "machparam.exe before (Wine)",
                                        ["wine", baseline_exe], baseline_exe, wine_only,
                                        wine=True))

        # One run each that is not counted: loads the file cache and the warm wineserver.
        for program in programs:
            watch(program, env)
        # The GTK rows in rounds of their own, then the Windows rows in theirs: no ratio
        # compares the two, and no GTK program follows a Wine program's end.
        start_up_rounds([p for p in programs if not p.wine], env, args.rounds)
        start_up_rounds([p for p in programs if p.wine], env, args.rounds)
        for program in programs:
            program.idle = watch(program, env, idle=IDLE_SECONDS)
        # After the rounds, so that the X server holds what GTK caches there (its GL visuals)
        # as it does in a desktop session.
        for program in programs:
            if program.key in INSTRUCTION_ROWS:
                program.instructions = instructions(program, env)
        # The same desktop process from the first run to the last: every Windows row was
        # measured with a warm desktop.
        desktop_kept = windows_rows and wine_desktops(wine_prefix) == desktop
        storms = measure_storms(env, baseline)
        syscalls = measure_syscalls(env, baseline)
        core = core_benchmarks()
    finally:
        if keeper:
            keeper.terminate()
            keeper.wait()
        if wine_prefix:
            subprocess.run(["wineserver", "-k"], env=dict(env, WINEPREFIX=wine_prefix),
                           check=False)
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(env["HOME"], ignore_errors=True)

    dialogs = measure_dialogs(args.windows_exe)
    report(programs, core, windows_rows, wine_prefix, args.rounds, desktop_kept)
    report_storms(storms, syscalls)
    report_dialogs(dialogs)


def measure_start_up(rounds, baseline):
    """The start-up rounds of machparam, the bare GTK window, the floor with the same widgets
    and the baseline build, nothing else on the display; then their instructions."""
    xvfb, env = start_display()
    try:
        machparam = os.path.join(BUILD, "machparam")
        bare_gtk = os.path.join(BUILD, "bench", "bare_gtk")
        programs = [
            Program("machparam", "machparam (GTK)", [machparam], machparam),
            Program("bare_gtk", "bare GTK3 window", [bare_gtk], bare_gtk),
            Program("bare_gtk_fields", "bare GTK3 window, same labels and entries",
                    [bare_gtk, "--fields"], bare_gtk),
        ]
        if baseline:
            programs.append(Program("before", "machparam before (GTK)", [baseline], baseline))
        for program in programs:
            watch(program, env)
        start_up_rounds(programs, env, rounds)
        for program in programs:
            if program.key in INSTRUCTION_ROWS:
                program.instructions = instructions(program, env)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(env["HOME"], ignore_errors=True)
    return programs


def round_ratio(a, b, field):
    """The median of the rounds' own ratios of a field of programs a and b."""
    return statistics.median(x[field] / y[field] for x, y in zip(a.runs, b.runs))


def report_start_up(programs, rounds):
    by_key = {p.key: p for p in programs}
    print(f"Machine: {machine()}. {rounds} rounds of start-up alone, each program once a round "
          "in a shuffled order.")
    print("\n| program | start-up median ms | IQR ms | CPU to map ms | instructions to the map |")
    print("|---|---:|---:|---:|---:|")
    for p in programs:
        low, median, high = quartiles([r["map_ms"] for r in p.runs])
        cpu = statistics.median(r["cpu_ms"] for r in p.runs)
        counted = f"{p.instructions / 1e6:.1f} M" if p.instructions else ""
        print(f"| {p.label} | {median:.1f} | {low:.1f}–{high:.1f} | {cpu:.1f} | {counted} |")
    floor = by_key["bare_gtk_fields"]
    print("\n| target (medians of the rounds' ratios) | measured | result |")
    print("|---|---:|---|")
    for key in ("machparam", "before"):
        if key not in by_key:
            continue
        p = by_key[key]
        start = round_ratio(p, floor, "map_ms")
        counted = p.instructions / floor.instructions
        if key == "machparam":
            print(f"| start-up {p.label} / GTK3 with the same fields ≤ {START_TARGET} | "
                  f"{start:.3f} | {verdict(start <= START_TARGET)} |")
            print(f"| instructions to the map {p.label} / GTK3 with the same fields ≤ "
                  f"{INSTRUCTIONS_TARGET} | {counted:.3f} | "
                  f"{verdict(counted <= INSTRUCTIONS_TARGET)} |")
        else:
            print(f"| start-up {p.label} / GTK3 with the same fields (no target) | {start:.3f} | |")
            print(f"| instructions to the map {p.label} / GTK3 with the same fields (no target) | "
                  f"{counted:.3f} | |")
        print(f"| CPU to map {p.label} / GTK3 with the same fields (no target) | "
              f"{round_ratio(p, floor, 'cpu_ms'):.3f} | |")
    if "before" in by_key:
        print(f"| start-up machparam / machparam before (no target) | "
              f"{round_ratio(by_key['machparam'], by_key['before'], 'map_ms'):.3f} | |")


def report(programs, core, windows_rows, wine_prefix, rounds, desktop_kept):
    by_key = {p.key: p for p in programs}
    print(f"Machine: {machine()}. {rounds} interleaved rounds; idle over {IDLE_SECONDS} s.")
    if windows_rows:
        print("Wine: a warm wineserver, and one desktop process (explorer.exe) kept running "
              "for the whole run, "
              + ("the same from the first round to the last." if desktop_kept else
                 "which was NOT the same at the end: the Windows rows are not all warm."))
    print("\n| program | start-up median ms | IQR ms | min–max ms | CPU to map ms | "
          "RSS at map MiB | private anonymous at map MiB | idle CPU ticks | idle wake-ups | "
          "stripped KiB | dynamic libraries |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for p in programs:
        times = [r["map_ms"] for r in p.runs]
        rss = statistics.median(r["rss_kib"] for r in p.runs)
        anon = statistics.median(r["anon_kib"] for r in p.runs)
        cpu = statistics.median(r["cpu_ms"] for r in p.runs)
        low, median, high = quartiles(times)
        print(f"| {p.label} | {median:.1f} | {low:.1f}–{high:.1f} | "
              f"{min(times):.1f}–{max(times):.1f} | {cpu:.1f} | {mib(rss)} | {mib(anon)} | "
              f"{p.idle['idle_ticks']} | "
              f"{p.idle['idle_switches']} | {stripped_size(p.exe, p.wine) / 1024:.0f} | "
              f"{len(dynamic_libraries(p.exe, p.wine))} |")
    if not windows_rows:
        print(f"| machparam.exe (Wine) | {WINDOWS_MISSING} | | | | | | | | | |")

    print("\n| target (medians of the rounds' ratios) | measured | result |")
    print("|---|---:|---|")

    def ratio(a, b, index):
        # The median of the rounds' own ratios: the two runs of a round are seconds apart, so
        # the machine's drift over the whole run cancels out of each of them.
        field = ("map_ms", "rss_kib", "anon_kib", "cpu_ms")[index]
        return statistics.median(x[field] / y[field]
                                 for x, y in zip(by_key[a].runs, by_key[b].runs))

    def ratio_row(what, a, b, index, limit):
        value = ratio(a, b, index)
        print(f"| {what} ≤ {limit} | {value:.2f} | {verdict(value <= limit)} |")

    def context_row(what, a, b, index):
        print(f"| {what} (no target) | {ratio(a, b, index):.2f} | |")

    # Each build against the floor that creates the same widgets with none of machparam's code.
    ratio_row("start-up machparam / GTK3 with the same fields", "machparam", "bare_gtk_fields",
              0, START_TARGET)
    context_row("start-up machparam / bare GTK3", "machparam", "bare_gtk", 0)
    ratio_row("start-up machparam / zenity", "machparam", "zenity", 0, 0.5)
    if windows_rows:
        ratio_row("start-up machparam.exe / Win32 with the same controls, Wine, warm desktop",
                  "machparam_exe", "bare_win32_controls", 0, 1.06)
        ratio_row("private anonymous memory at map machparam.exe / Win32 with the same controls, "
                  "Wine", "machparam_exe", "bare_win32_controls", 2, 1.15)
        context_row("CPU to map machparam.exe / Win32 with the same controls, Wine",
                    "machparam_exe", "bare_win32_controls", 3)
        context_row("start-up machparam.exe / bare Win32, Wine", "machparam_exe", "bare_win32",
                    0)
    else:
        for what, limit in (("start-up machparam.exe / Win32 with the same controls, Wine, warm "
                             "desktop", 1.06),
                            ("private anonymous memory at map machparam.exe / Win32 with the same "
                             "controls, Wine", 1.15)):
            print(f"| {what} ≤ {limit} | {WINDOWS_MISSING} | |")
    ratio_row("RSS at map machparam / GTK3 with the same fields", "machparam", "bare_gtk_fields",
              1, 1.04)
    context_row("private anonymous memory at map machparam / GTK3 with the same fields",
                "machparam", "bare_gtk_fields", 2)
    context_row("RSS at map machparam / bare GTK3", "machparam", "bare_gtk", 1)
    def instructions_row(what, a, b, limit=None):
        x, y = by_key[a].instructions, by_key[b].instructions
        bound = f"≤ {limit}" if limit else "(no target)"
        result = verdict(x / y <= limit) if limit else ""
        print(f"| {what} {bound} | {x / y:.3f} ({x / 1e6:.1f} M vs {y / 1e6:.1f} M) | {result} |")

    instructions_row("instructions to the map machparam / GTK3 with the same fields", "machparam",
                     "bare_gtk_fields", INSTRUCTIONS_TARGET)
    if "before" in by_key:
        instructions_row("instructions to the map machparam before / GTK3 with the same fields",
                         "before", "bare_gtk_fields")
    # Processor time to the map: what a busy machine's scheduling delays add to the wall time
    # is not in it.
    context_row("CPU to map machparam / GTK3 with the same fields", "machparam",
                "bare_gtk_fields", 3)
    if "before" in by_key:
        context_row("start-up machparam before / GTK3 with the same fields", "before",
                    "bare_gtk_fields", 0)
        context_row("CPU to map machparam before / GTK3 with the same fields", "before",
                    "bare_gtk_fields", 3)
        context_row("RSS at map machparam before / GTK3 with the same fields", "before",
                    "bare_gtk_fields", 1)
        for what, index in (("start-up", 0), ("CPU to map", 3), ("RSS at map", 1)):
            context_row(f"{what} machparam / machparam before", "machparam", "before", index)
    if "before_exe" in by_key:
        context_row("start-up machparam.exe before / Win32 with the same controls, Wine",
                    "before_exe", "bare_win32_controls", 0)
        context_row("start-up machparam.exe / machparam.exe before, Wine", "machparam_exe",
                    "before_exe", 0)
    idle = by_key["machparam"].idle
    print(f"| idle CPU ticks of machparam over {IDLE_SECONDS} s = 0 | {idle['idle_ticks']} "
          f"({idle['idle_switches']} wake-ups) | {verdict(idle['idle_ticks'] == 0)} |")
    if windows_rows:
        exe = by_key["machparam_exe"]
        idle = exe.idle
        print(f"| idle CPU ticks of machparam.exe over {IDLE_SECONDS} s = 0 | "
              f"{idle['idle_ticks']} ({idle['idle_switches']} wake-ups) | "
              f"{verdict(idle['idle_ticks'] == 0)} |")
        size = stripped_size(exe.exe, True)
        print(f"| machparam.exe stripped ≤ 1 MiB | {size / 1024:.0f} KiB | "
              f"{verdict(size <= 1 << 20)} |")
        foreign = non_windows_dlls(dynamic_libraries(exe.exe, True), wine_prefix)
        print(f"| machparam.exe needs no DLL outside Windows | "
              f"{', '.join(foreign) or 'none'} | {verdict(not foreign)} |")
    else:
        print(f"| machparam.exe stripped ≤ 1 MiB, no DLL outside Windows | {WINDOWS_MISSING} | |")
    # The Linux program as the packages ship it (the linux preset's build, where it exists) and
    # as this bench builds it, optimised with -O3 and so larger.
    if os.path.exists(LINUX_PRESET_EXE):
        size = stripped_size(LINUX_PRESET_EXE, False)
        print(f"| machparam stripped (the linux preset's build, as packaged) ≤ "
              f"{STRIPPED_TARGET_KIB} KiB | {size / 1024:.0f} KiB | "
              f"{verdict(size <= STRIPPED_TARGET_KIB << 10)} |")
    else:
        print(f"| machparam stripped (the linux preset's build, as packaged) ≤ "
              f"{STRIPPED_TARGET_KIB} KiB | n/a (not built) | |")
    size = stripped_size(by_key["machparam"].exe, False)
    print(f"| machparam stripped (this bench's -O3 build) (no target) | {size / 1024:.0f} KiB | |")
    conversion = core["BM_StrToIntDecimal"] / core["BM_FromCharsDecimal"]
    print(f"| StrToInt / std::from_chars on decimal field texts ≤ 2 | {conversion:.2f} "
          f"({core['BM_StrToIntDecimal']:.1f} vs {core['BM_FromCharsDecimal']:.1f} ns a text) | "
          f"{verdict(conversion <= 2)} |")
    print(f"\nCore, median ns: StrToInt over all field texts {core['BM_StrToInt']:.1f} a text; "
          f"extended frequency product {core['BM_RoundedFrequency']:.1f} a product.")
    for p in programs:
        if p.key in ("machparam", "machparam_exe"):
            print(f"\n{p.label} links: {', '.join(dynamic_libraries(p.exe, p.wine))}.")


def report_dialogs(dialogs):
    print(f"\nThe error report from Enter to its window mapped, {DIALOG_ROUNDS} rounds each "
          "(alternating) in the end-to-end harness's display:\n")
    print("| program | short text median ms | IQR ms | 64 KiB paste median ms | IQR ms |")
    print("|---|---:|---:|---:|---:|")
    for label, times in dialogs.items():
        short = quartiles(times["short"])
        long = quartiles(times["long"])
        print(f"| {label} | {short[1]:.1f} | {short[0]:.1f}–{short[2]:.1f} | {long[1]:.1f} | "
              f"{long[0]:.1f}–{long[2]:.1f} |")
    print("\n| target | measured | result |")
    print("|---|---:|---|")
    for label, times in dialogs.items():
        # The median of the rounds' own ratios, as for start-up.
        value = statistics.median(a / b for a, b in zip(times["long"], times["short"]))
        print(f"| dialog on a 64 KiB paste / on a short text, {label} ≤ {DIALOG_TARGET} | "
              f"{value:.2f} | {verdict(value <= DIALOG_TARGET)} |")
    if "machparam.exe (Wine)" not in dialogs:
        print(f"| dialog on a 64 KiB paste / on a short text, machparam.exe (Wine) ≤ "
              f"{DIALOG_TARGET} | {WINDOWS_MISSING} | |")


if __name__ == "__main__":
    main()
