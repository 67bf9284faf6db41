"""End to end on a private X desktop without a system tray: the program shows "StatusItem not
loaded.", says on stderr that it cannot start and why, and exits 1."""

import argparse

from session_test import answer_message_box
from xsession import XSession, check, run_test


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    args = ap.parse_args()
    with XSession(wm="openbox", tray=False) as x:
        x.accept_agreement()
        program = x.start("no-tray", [args.binary])
        shown = lambda: x.run("xdotool", "search", "--onlyvisible", "--name", "^Zimble Rave$", check=False).split()
        x.wait_for(lambda: shown() or program.poll() is not None, 30, "the message box")
        answer_message_box(x, program, "the message box")
        try:
            code = program.wait(10)
        except Exception:
            raise AssertionError("the program did not quit:\n" + x.log_text("no-tray"))
        log = x.log_text("no-tray")
        said = "zimble-rave: Zimble Rave cannot start: StatusItem not loaded. (no system tray on this display)\n"
        check(said in log, "not said on stderr:\n" + log)
        check(code == 1, f"exit code {code}:\n" + log)
    print("no tray: told in a box and on stderr, exit code 1")


if __name__ == "__main__":
    run_test(main)
