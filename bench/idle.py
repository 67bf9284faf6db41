"""Idle cost of the running program on a private Xvfb + icewm desktop with three X clients:
CPU time over a measuring period (percent of one core) and resident memory."""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xsession import XSession  # noqa: E402


def cpu_seconds(pid):
    """CPU time of all the process's threads: nanoseconds from schedstat where the kernel keeps
    it, else utime + stime in clock ticks."""
    try:
        total = 0
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        return total / 1e9
    except OSError:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        # utime and stime are fields 14 and 15 of the line; here counted after the command name.
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def memory_kb(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0])
    return values


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--warmup", type=float, default=5)
    args = ap.parse_args()

    with XSession() as x:
        for cls, argv in (("XEyes", ["xeyes"]), ("XClock", ["xclock", "-update", "60"]), ("XLogo", ["xlogo"])):
            x.start(cls, argv)
            x.wait_for(lambda: x.client_window(cls) is not None, 20, cls)
        # Nothing is ever due, so the windows stay and each second's sweep looks at all three: the
        # steady state of a desktop in use.
        with open(os.path.join(x.config, "com.brackwen.zimbleinterval"), "w") as f:
            f.write("General\n301\n")
        program = x.start("zimble-rave", [args.binary])
        x.wait_for(lambda: len(x.tray_icons()) > 0, 20, "the tray icon")
        time.sleep(args.warmup)
        c0, t0 = cpu_seconds(program.pid), time.monotonic()
        time.sleep(args.seconds)
        c1, t1 = cpu_seconds(program.pid), time.monotonic()
        mem = memory_kb(program.pid)
        x.stop(program)
    cpu = 100.0 * (c1 - c0) / (t1 - t0)
    print(f"idle CPU: {cpu:.4f}% of one core over {t1 - t0:.0f} s ({(c1 - c0) * 1000:.1f} ms CPU)")
    print(f"resident memory: {mem.get('VmRSS', 0) / 1024:.1f} MB now, {mem.get('VmHWM', 0) / 1024:.1f} MB peak")
    print(f"goals: CPU < 0.05% -> {'met' if cpu < 0.05 else 'NOT met'}; "
          f"memory < 40 MB -> {'met' if mem.get('VmRSS', 0) < 40 * 1024 else 'NOT met'}")


if __name__ == "__main__":
    main()
