"""What the running program costs on a private Xvfb + icewm desktop: CPU time, wake-ups
(voluntary context switches of all its threads) and resident memory, while the desktop is idle,
while windows change their titles, and while windows also come and go.

For each window count the program runs once, with the agreement already accepted and due
intervals, over three measuring periods in turn:
  idle    N windows of N applications, nothing changes
  titles  a client changes the title of one of its windows RATE times a second
  mixed   the same RATE, half title changes and half windows created and destroyed
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xsession import XSession  # noqa: E402

CHURN_WINDOWS = 5


def tasks(pid):
    return os.listdir(f"/proc/{pid}/task")


def cpu_seconds(pid):
    """CPU time of all the process's threads: nanoseconds from schedstat where the kernel keeps
    it, else utime + stime in clock ticks."""
    try:
        total = 0
        for task in tasks(pid):
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        return total / 1e9
    except OSError:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        # utime and stime are fields 14 and 15 of the line; here counted after the command name.
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def status(path, keys):
    values = {}
    with open(path) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in keys:
                values[key] = int(rest.split()[0])
    return values


def wakeups(pid):
    """Voluntary context switches: (all threads, main thread). Threads that ended are not
    counted, so a period is measured only while the set of threads stays the same."""
    total = 0
    for task in tasks(pid):
        total += status(f"/proc/{pid}/task/{task}/status", ("voluntary_ctxt_switches",))["voluntary_ctxt_switches"]
    main = status(f"/proc/{pid}/status", ("voluntary_ctxt_switches",))["voluntary_ctxt_switches"]
    return total, main


def measure(pid, seconds):
    c0, (w0, m0), t0 = cpu_seconds(pid), wakeups(pid), time.monotonic()
    time.sleep(seconds)
    c1, (w1, m1), t1 = cpu_seconds(pid), wakeups(pid), time.monotonic()
    mem = status(f"/proc/{pid}/status", ("VmRSS", "VmHWM"))
    span = t1 - t0
    return {"cpu": 100.0 * (c1 - c0) / span, "cpu_ms": (c1 - c0) * 1000, "wake": (w1 - w0) / span,
            "wake_main": (m1 - m0) / span, "rss": mem.get("VmRSS", 0) / 1024, "hwm": mem.get("VmHWM", 0) / 1024,
            "seconds": span}


def run(args, windows):
    results = {}
    with XSession() as x:
        x.start("windows", [args.testclient, "--class", "App", "--count", str(windows), "--numbered"])
        x.wait_for(lambda: len(x.client_list()) >= windows, 60, f"{windows} windows")
        churner = x.start("churn-idle", [args.testclient, "--class", "Churn", "--count", str(CHURN_WINDOWS)])
        x.wait_for(lambda: len(x.client_list()) >= windows + CHURN_WINDOWS, 60, "the churning client")
        # Every application is due every few seconds; the one in front stays.
        with open(os.path.join(x.config, "com.brackwen.zimbleinterval"), "w") as f:
            f.write(f"General\n{args.interval}\n")
        x.accept_agreement()
        program = x.start("zimble-rave", [args.binary])
        x.wait_for(lambda: len(x.tray_icons()) > 0, 30, "the tray icon")
        # Long enough for every window to have come due once.
        time.sleep(max(args.warmup, args.interval + 2))
        results["idle"] = measure(program.pid, args.seconds)
        for name, extra in (("titles", []), ("mixed", ["--mixed"])):
            x.stop(churner)
            churner = x.start("churn-" + name, [args.testclient, "--class", "Churn", "--count", str(CHURN_WINDOWS),
                                                "--churn", str(args.rate)] + extra)
            time.sleep(args.warmup)
            results[name] = measure(program.pid, args.seconds)
        if program.poll() is not None:
            raise RuntimeError("the program ended during the run")
        x.stop(churner)
        x.stop(program)
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--testclient", required=True, help="the zr-testclient program")
    ap.add_argument("--seconds", type=float, default=60, help="length of each measuring period")
    ap.add_argument("--warmup", type=float, default=5)
    ap.add_argument("--windows", type=int, nargs="+", default=[20, 500])
    ap.add_argument("--rate", type=float, default=20, help="changes per second while churning")
    ap.add_argument("--interval", type=int, default=5, help="the General interval, in seconds")
    args = ap.parse_args()

    print(f"{'windows':>7} {'period':>7} {'CPU %core':>10} {'CPU ms':>8} {'wake/s':>7} {'main/s':>7} "
          f"{'vs idle':>15} {'RSS MB':>7} {'peak MB':>7}")
    failed = False
    for windows in args.windows:
        results = run(args, windows)
        idle = results["idle"]
        for period, r in results.items():
            ratio = ""
            if period != "idle":
                cpu = r["cpu"] / idle["cpu"] if idle["cpu"] else float("inf")
                wake = r["wake"] / idle["wake"] if idle["wake"] else float("inf")
                limit = 1.5 if period == "titles" else 3.0
                ok = cpu <= limit and wake <= limit
                failed = failed or not ok
                ratio = f"{cpu:.2f}x/{wake:.2f}x{'' if ok else ' !'}"
            print(f"{windows:>7} {period:>7} {r['cpu']:>10.4f} {r['cpu_ms']:>8.1f} {r['wake']:>7.2f} "
                  f"{r['wake_main']:>7.2f} {ratio:>15} {r['rss']:>7.1f} {r['hwm']:>7.1f}", flush=True)
    print(f"goals: titles within 1.5x of idle, mixed within 3x (CPU/wake-ups) -> {'NOT met' if failed else 'met'}")


if __name__ == "__main__":
    main()
