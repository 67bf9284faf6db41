"""End to end on a private X desktop: the program hides exactly the due, inactive windows at the
right ticks, never its own preferences window, and writes its files when it is told to quit.

Under a window manager that does not minimise windows (i3) it hides nothing and says so once.
Prints one line per finding; --wm picks the window manager (icewm by default)."""

import argparse
import os
import signal
import time

from xsession import XSession, check, run_test

# What each window manager is expected to do with iconify requests. The application that comes to
# the front takes the keyboard (xcalc): managers give the focus only to such windows.
DOES_NOT_MINIMISE = {"i3"}


def watch(x, seconds, windows, what):
    """Fails when any of `windows` is iconified during the next `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for name, w in windows.items():
            check(not x.iconified(w), f"{name} was hidden {what}")
        time.sleep(0.05)


def own_windows(x):
    """The program's own managed windows."""
    clients = set(x.client_list())
    return [w for w in x.windows_of_class("zimble-rave") if w in clients]


def open_preferences(x):
    x.wait_for(lambda: x.own_tray_icon() is not None, 20, "the program's icon in the tray")
    x.choose_from_tray_menu(1)  # "Preferences..." is the first item
    # The window found is the one used: a second search can come back empty when another window
    # (the closing menu) goes while xdotool walks the tree.
    found = []
    x.wait_for(lambda: found.extend(own_windows(x)) or found, 20, "the preferences window")
    prefs = found[0]
    check(x.title(prefs) == "Zimble Rave", f"preferences window titled {x.title(prefs)!r}")
    print("preferences window opened from the tray menu, titled exactly 'Zimble Rave'")
    return prefs


def hides(x, win, program):
    # Tick 1: only XCalc is due; XLogo is active, XClock never goes.
    x.wait_for(lambda: x.iconified(win["XCalc"]), 20, "XCalc to be hidden at the first tick")
    tick1 = time.monotonic()
    check(program.poll() is None, "the program ended")
    print("due application minimised")

    # The program's own preferences window, once the user has left it, stays: it is no application.
    prefs = open_preferences(x)
    x.activate(win["XLogo"])
    watch(x, 3.3, {"XLogo": win["XLogo"], "XClock": win["XClock"], "preferences": prefs},
          "while XLogo was active")
    print("frontmost, never-hidden and own preferences windows kept")

    # XCalc comes to the front: it stays, and XLogo goes at the next even tick.
    x.activate(win["XCalc"])
    activated = time.monotonic()
    x.wait_for(lambda: x.iconified(win["XLogo"]), 5, "XLogo to be hidden once inactive")
    hidden = time.monotonic()
    check(hidden - activated <= 2.4, f"XLogo went {hidden - activated:.2f} s after it lost the front")
    phase = (hidden - tick1) % 2.0
    check(0.6 <= phase <= 1.4, f"XLogo went {hidden - tick1:.2f} s after tick 1, not at an even tick")
    print(f"XLogo hidden {hidden - tick1:.2f} s after tick 1, {hidden - activated:.2f} s after it lost the front")
    watch(x, 2.2, {"XCalc": win["XCalc"], "XClock": win["XClock"], "preferences": prefs},
          "while XCalc was active")


def says_it_cannot(x, win, program):
    # XCalc is due at every tick; the requests stay undone and the program says so, once.
    x.wait_for(lambda: own_windows(x), 30, "the message that the window manager does not minimise")
    check(program.poll() is None, "the program ended")
    check(not x.iconified(win["XCalc"]), "XCalc was hidden")
    time.sleep(3)
    check(len(own_windows(x)) == 1, "more than one message")
    print("nothing minimised; the program said once that this window manager does not minimise windows")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--wm", default="icewm")
    args = ap.parse_args()

    with XSession(wm=args.wm) as x:
        for cls, argv in (("XCalc", ["xcalc"]), ("XClock", ["xclock"]), ("XLogo", ["xlogo"])):
            x.start(cls, argv)
        win = {}
        for cls in ("XCalc", "XClock", "XLogo"):
            x.wait_for(lambda: x.client_window(cls) is not None, 20, cls + " to be managed")
            win[cls] = x.client_window(cls)

        # XCalc hides at every tick, XClock never, XLogo by "General" at every second tick.
        intervals = os.path.join(x.config, "com.brackwen.zimbleinterval")
        with open(intervals, "w") as f:
            f.write("XCalc\n0\nXClock\n301\nGeneral\n2\n")
        x.accept_agreement()
        x.activate(win["XLogo"])

        program = x.start("zimble-rave", [args.binary])
        if args.wm in DOES_NOT_MINIMISE:
            says_it_cannot(x, win, program)
        else:
            hides(x, win, program)

        # SIGTERM quits the normal way: the files are written.
        code = x.stop(program, signal.SIGTERM)
        log = x.log_text("zimble-rave")
        check(code == 0, f"exit code {code}; log:\n{log}")
        with open(intervals) as f:
            saved = f.read()
        check(saved == "General\n2\nXCalc\n0\nXClock\n301\n", "interval file after quit: " + repr(saved))
        check(os.path.exists(os.path.join(x.config, "com.brackwen.duzozararo.windows")),
              "no window-position file after quit")
        check("Exception" not in log, "exceptions reported:\n" + log)
    print("ok")


if __name__ == "__main__":
    run_test(main)
