"""End to end on a private X desktop: a window of the program that another X client destroys
(xdotool windowclose) is closed for the program too, and its menu item opens it again."""

import argparse
import os

from server_gone_test import about, preferences, visible_windows
from xsession import XSession, check, run_test

# the window's title, and how the user opens it from the tray menu
CASES = [
    ("About Zimble Rave", about),
    ("Zimble Rave", preferences),
]


def shown(x, program, title):
    """The program's windows titled `title` once there are any: a single search can come back
    empty when another window (the closing menu) goes while xdotool walks the tree."""
    found = []
    x.wait_for(lambda: found.extend(visible_windows(x, program, title)) or found, 10, "the window " + title)
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    args = ap.parse_args()
    with XSession() as x:
        x.accept_agreement()
        with open(os.path.join(x.config, "com.brackwen.zimbleinterval"), "w") as f:
            f.write("General\n30\n")
        program = x.start("zimble-rave", [args.binary])
        for title, open_it in CASES:
            open_it(x, program)
            first = shown(x, program, title)
            check(len(first) == 1, f"{title}: windows {first}")
            x.run("xdotool", "windowclose", str(first[0]))
            x.wait_for(lambda: not visible_windows(x, program, title), 10, title + " to go")
            open_it(x, program)
            again = shown(x, program, title)
            check(again and again != first, f"{title}: the menu item did not open the window again")
            check(program.poll() is None, f"{title}: the program ended:\n" + x.log_text("zimble-rave"))
            print(f"{title}: destroyed from outside, opened again from the menu")
        log = x.log_text("zimble-rave")
        check(log == "", "the program said:\n" + log)
    print("ok")


if __name__ == "__main__":
    run_test(main)
