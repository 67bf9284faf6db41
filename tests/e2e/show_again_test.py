"""End to end on a private X desktop: choosing "Preferences..." or "About Zimble Rave..." while
that window is on another workspace (wmctrl -t) brings it to the user: it is then on the current
workspace, shown and active."""

import argparse
import os
import re

from server_gone_test import choose, viewable, visible_windows, wait_for_window
from xsession import XSession, check, run_test

# the window's title, and the keys that choose its item in the tray menu (in the Help submenu)
CASES = [
    ("Zimble Rave", ["Down"], False),
    ("About Zimble Rave", ["Down", "Down"], True),
]


def cardinal(x, *where):
    """A CARDINAL property (the root's when no window is given), or None."""
    out = x.run("xprop", *where, check=False)
    m = re.search(r"= (\d+)", out)
    return int(m.group(1)) if m else None


def desktop_of(x, window):
    return cardinal(x, "-id", str(window), "_NET_WM_DESKTOP")


def current_desktop(x):
    return cardinal(x, "-root", "_NET_CURRENT_DESKTOP")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--wm", default="icewm")
    args = ap.parse_args()
    with XSession(wm=args.wm) as x:
        x.accept_agreement()
        with open(os.path.join(x.config, "com.brackwen.zimbleinterval"), "w") as f:
            f.write("General\n30\n")
        program = x.start("zimble-rave", [args.binary])
        for title, keys, submenu in CASES:
            choose(x, program, keys, submenu)
            wait_for_window(x, program, title)
            window = visible_windows(x, program, title)[0]
            here = current_desktop(x)
            check(here is not None, f"{args.wm} tells no current desktop")
            elsewhere = 1 if here != 1 else 0
            x.run("wmctrl", "-i", "-r", hex(window), "-t", str(elsewhere))
            x.wait_for(lambda: desktop_of(x, window) == elsewhere and not viewable(x, window), 10,
                       f"{title} to go to desktop {elsewhere}")
            choose(x, program, keys, submenu)

            def brought():
                return (desktop_of(x, window) in (current_desktop(x), 0xFFFFFFFF) and viewable(x, window)
                        and x.active_window() == window)
            try:
                x.wait_for(brought, 10, title + " to be brought to the user")
            except AssertionError:
                raise AssertionError(f"{title}: on desktop {desktop_of(x, window)}, the current one is "
                                     f"{current_desktop(x)}, viewable {viewable(x, window)}, active window "
                                     f"{x.active_window()} (the window is {window})")
            check(program.poll() is None, f"{title}: the program ended:\n" + x.log_text("zimble-rave"))
            print(f"{args.wm}: {title} on another desktop, brought to the user by its menu item")
        log = x.log_text("zimble-rave")
        check(log == "", "the program said:\n" + log)
    print("ok")


if __name__ == "__main__":
    run_test(main)
