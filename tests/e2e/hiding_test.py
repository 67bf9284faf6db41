"""End to end on a private X desktop: the program hides exactly the due, inactive windows at the
right ticks, and writes its files when it is told to quit."""

import argparse
import os
import signal
import sys
import time

from xsession import XSession


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def watch(x, seconds, windows, what):
    """Fails when any of `windows` is iconified during the next `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for name, w in windows.items():
            check(not x.iconified(w), f"{name} was hidden {what}")
        time.sleep(0.05)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    args = ap.parse_args()

    with XSession() as x:
        for cls, argv in (("XEyes", ["xeyes"]), ("XClock", ["xclock"]), ("XLogo", ["xlogo"])):
            x.start(cls, argv)
        win = {}
        for cls in ("XEyes", "XClock", "XLogo"):
            x.wait_for(lambda: x.client_window(cls) is not None, 20, cls + " to be managed")
            win[cls] = x.client_window(cls)

        # XEyes hides at every tick, XClock never, XLogo by "General" at every second tick.
        intervals = os.path.join(x.config, "com.brackwen.zimbleinterval")
        with open(intervals, "w") as f:
            f.write("XEyes\n0\nXClock\n301\nGeneral\n2\n")
        x.accept_agreement()
        x.activate(win["XLogo"])

        program = x.start("zimble-rave", [args.binary])

        # Tick 1: only XEyes is due; XLogo is active, XClock never goes.
        x.wait_for(lambda: x.iconified(win["XEyes"]), 20, "XEyes to be hidden at the first tick")
        tick1 = time.monotonic()
        check(program.poll() is None, "the program ended")
        watch(x, 3.3, {"XLogo": win["XLogo"], "XClock": win["XClock"]}, "while XLogo was active")

        # XEyes comes to the front: it stays, and XLogo goes at the next even tick.
        x.activate(win["XEyes"])
        activated = time.monotonic()
        x.wait_for(lambda: x.iconified(win["XLogo"]), 5, "XLogo to be hidden once inactive")
        hidden = time.monotonic()
        check(hidden - activated <= 2.4, f"XLogo went {hidden - activated:.2f} s after it lost the front")
        phase = (hidden - tick1) % 2.0
        check(0.6 <= phase <= 1.4, f"XLogo went {hidden - tick1:.2f} s after tick 1, not at an even tick")
        print(f"XLogo hidden {hidden - tick1:.2f} s after tick 1, {hidden - activated:.2f} s after it lost the front")
        watch(x, 2.2, {"XEyes": win["XEyes"], "XClock": win["XClock"]}, "while XEyes was active")

        # SIGTERM quits the normal way: the files are written.
        code = x.stop(program, signal.SIGTERM)
        log = x.log_text("zimble-rave")
        check(code == 0, f"exit code {code}; log:\n{log}")
        with open(intervals) as f:
            saved = f.read()
        check(saved == "General\n2\nXEyes\n0\nXClock\n301\n", "interval file after quit: " + repr(saved))
        check(os.path.exists(os.path.join(x.config, "com.brackwen.duzozararo.windows")),
              "no window-position file after quit")
        check("Exception" not in log, "exceptions reported:\n" + log)
    print("ok")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print("FAILED:", e, file=sys.stderr)
        sys.exit(1)
