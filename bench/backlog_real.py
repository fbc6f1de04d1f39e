"""The real program's private memory around a backlog of records at its bound.

Starts machparam on its own Xvfb with standard output a pipe that nobody reads, holds Return
(xdotool) until the program says it has fallen its bound behind, then reads everything and
prints the program's own memory (Private_Dirty of /proc/PID/smaps_rollup: what it wrote, its
heap and mappings among it) before the first press, at the bound and once the backlog has
drained, with the target: after / before at most 1.2. Private_Clean is shown beside it, with
the ratio of the two together: it is the shared libraries' and the program's unmodified file
pages that no other process happens to map at that moment, which the kernel can drop at any
time, and it moves with whatever else runs on the machine.

usage: python3 bench/backlog_real.py [PROGRAM]   (default build/bench/machparam)
"""

import fcntl
import os
import select
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402

TARGET = 1.2
BEHIND = b"behind; the window waits for it"
# A reader quiet this long after the presses have stopped has had everything.
QUIET_SECONDS = 3
DEADLINE_SECONDS = 900


def private_kib(pid):
    """Private_Dirty and Private_Clean of the whole process."""
    sizes = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            name = line.split(":")[0]
            if name in ("Private_Dirty", "Private_Clean"):
                sizes[name] = int(line.split()[1])
    return sizes["Private_Dirty"], sizes["Private_Clean"]


def heap_kib(pid):
    """The own memory of the brk heap alone, where the main arena's blocks sit."""
    total, inside = 0, False
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5:
                inside = fields[-1] == "[heap]"
            elif inside and fields[0] == "Private_Dirty:":
                total += int(fields[1])
    return total


def mappings_kib(pid):
    """The private memory of each mapping, by its start and name (the heap's end moves)."""
    sizes, key = {}, None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5:
                key = (fields[0].split("-")[0], fields[5] if len(fields) > 5 else "[anonymous]")
                sizes[key] = 0
            elif fields[0] in ("Private_Clean:", "Private_Dirty:"):
                sizes[key] += int(fields[1])
    return sizes


def settled_kib(pid):
    """The private memory once its own part has stopped moving (the window's last events
    handled)."""
    last = private_kib(pid)
    for _ in range(50):
        time.sleep(0.2)
        now = private_kib(pid)
        if now[0] == last[0]:
            return now
        last = now
    return last


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(measure.BUILD, "machparam")
    xvfb, env = measure.start_display()
    try:
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen([program], stdout=write_fd, stderr=subprocess.PIPE, env=env)
        os.close(write_fd)
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                 str(proc.pid)], env=env, capture_output=True, text=True,
                                timeout=60, check=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True,
                       timeout=60)
        before = settled_kib(proc.pid)
        heap_before = heap_kib(proc.pid)
        maps_before = mappings_kib(proc.pid)

        stderr = proc.stderr.fileno()
        fcntl.fcntl(stderr, fcntl.F_SETFL, fcntl.fcntl(stderr, fcntl.F_GETFL) | os.O_NONBLOCK)
        keys = subprocess.Popen(["xdotool", "key", "--delay", "0", "--repeat", "100000000",
                                 "Return"], env=env)
        said = b""
        deadline = time.monotonic() + DEADLINE_SECONDS
        while BEHIND not in said:
            if time.monotonic() > deadline or proc.poll() is not None:
                keys.kill()
                sys.exit("backlog_real: the program never reached its bound")
            select.select([stderr], [], [], 1)
            try:
                said += os.read(stderr, 65536)
            except BlockingIOError:
                pass
        keys.kill()
        keys.wait()
        peak = settled_kib(proc.pid)
        heap_peak = heap_kib(proc.pid)

        records = 0
        quiet_since = time.monotonic()
        while time.monotonic() - quiet_since < QUIET_SECONDS:
            ready, _, _ = select.select([read_fd], [], [], 0.2)
            if ready:
                data = os.read(read_fd, 1 << 20)
                records += data.count(b"\n")
                quiet_since = time.monotonic()
        after = settled_kib(proc.pid)
        heap_after = heap_kib(proc.pid)
        maps_after = mappings_kib(proc.pid)
        proc.terminate()
        proc.wait(timeout=60)
        os.close(read_fd)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(env["HOME"], ignore_errors=True)

    ratio = after[0] / before[0]
    both = sum(after) / sum(before)
    print(f"Own (Private_Dirty) memory of the real program around a backlog at its bound "
          f"({records:,} records read): before {before[0] / 1024:.1f} MB, at the bound "
          f"{peak[0] / 1024:.1f} MB, after draining {after[0] / 1024:.1f} MB; after / before "
          f"{ratio:.2f} (target at most {TARGET}): {'met' if ratio <= TARGET else 'NOT met'}; "
          f"of which the [heap]: {heap_before / 1024:.1f}, {heap_peak / 1024:.1f}, "
          f"{heap_after / 1024:.1f} MB")
    print(f"Private_Clean beside it: {before[1] / 1024:.1f}, {peak[1] / 1024:.1f}, "
          f"{after[1] / 1024:.1f} MB; Private_Clean + Private_Dirty: {sum(before) / 1024:.1f}, "
          f"{sum(peak) / 1024:.1f}, {sum(after) / 1024:.1f} MB, after / before {both:.2f}")
    grown = sorted(((size - maps_before.get(key, 0), key) for key, size in maps_after.items()),
                   reverse=True)
    print("Grown the most from before to after draining (Private_Clean + Private_Dirty): " +
          ", ".join(f"{name} at {where} +{kib / 1024:.1f} MB"
                    for kib, (where, name) in grown[:4] if kib > 256))


if __name__ == "__main__":
    main()
