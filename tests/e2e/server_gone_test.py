"""End to end on a private X desktop: the X server goes away (as at a logout without a session
manager) while the program shows its tray menu, one of its windows or a message box. Each time
both files are saved (those it has read) and the program ends with exit status 1, never by a
signal. Each of those windows carries the program's icon (_NET_WM_ICON)."""

import argparse
import datetime
import os
import signal
import subprocess
import time

from xsession import XSession, check, run_test

INTERVALS = {"General": "2", "XEyes": "0"}


def read_intervals(path):
    with open(path) as f:
        lines = f.read().splitlines()
    return dict(zip(lines[0::2], lines[1::2]))


def visible_windows(x, program, title):
    out = x.run("xdotool", "search", "--onlyvisible", "--pid", str(program.pid), check=False)
    return [int(w) for w in out.split() if x.title(int(w)) == title]


def wait_for_window(x, program, title):
    x.wait_for(lambda: visible_windows(x, program, title) or program.poll() is not None, 20, "the window " + title)
    check(program.poll() is None, "the program ended:\n" + x.log_text("zimble-rave"))


# --- what is open when the server goes -------------------------------------------------------


def tray(x, program):
    x.wait_for(lambda: x.own_tray_icon() is not None or program.poll() is not None, 30, "the tray icon")
    check(program.poll() is None, "the program ended at start:\n" + x.log_text("zimble-rave"))


def viewable(x, window):
    return "IsViewable" in x.run("xwininfo", "-id", str(window), check=False)


def menus(x):
    """The program's shown windows that the window manager does not manage, but the tray icon: its
    open menus."""
    icon = x.own_tray_icon()
    clients = set(x.client_list())
    return [w for w in x.windows_of_class("zimble-rave") if w != icon and w not in clients and viewable(x, w)]


def tray_menu(x, program):
    tray(x, program)
    # Two clicks on the icon within Qt's double-click time (400 ms) make a double click, which
    # opens no menu: the click that opened the last menu must be that long ago.
    time.sleep(0.5)
    x.run("xdotool", "mousemove", "--window", str(x.own_tray_icon()), "4", "4", "click", "1")
    x.wait_for(lambda: menus(x), 20, "the tray menu")


def choose(x, program, keys, submenu=False):
    """Opens the tray menu and chooses the item that `keys` lead to (into the Help submenu)."""
    tray_menu(x, program)
    x.run("xdotool", "key", *keys)
    if submenu:
        x.run("xdotool", "key", "Right")
        x.wait_for(lambda: len(menus(x)) >= 2, 20, "the Help submenu")
    x.run("xdotool", "key", "Return")
    x.park_pointer()


def preferences(x, program):
    choose(x, program, ["Down"])
    wait_for_window(x, program, "Zimble Rave")


def about(x, program):
    choose(x, program, ["Down", "Down"], submenu=True)
    wait_for_window(x, program, "About Zimble Rave")


def message_log(x, program):
    answer_message_box(x, program)
    tray(x, program)
    wait_for_window(x, program, "Zimble Rave Message Log")


def message_box(x, program):
    # The birthday greeting, the last step of the start-up, waits for its OK.
    tray(x, program)
    wait_for_window(x, program, "Zimble Rave")


def birthday_card(x):
    today = datetime.date.today()
    support = os.path.join(x.home, ".local/share", "Brackwen")
    with open(os.path.join(support, "me.vcf"), "w") as f:
        f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\n"
                f"BDAY:{today.year - 30}-{today.month:02}-{today.day:02}\r\nEND:VCARD\r\n")


def unreadable_intervals(x):
    # An interval file that cannot be read is told in a message box, then reported in the log.
    path = os.path.join(x.config, "com.brackwen.zimbleinterval")
    os.remove(path)
    os.mkdir(path)


def answer_message_box(x, program):
    wait_for_window(x, program, "Zimble Rave")
    for w in visible_windows(x, program, "Zimble Rave"):
        x.run("xdotool", "windowactivate", "--sync", str(w), check=False)
        x.run("xdotool", "key", "--window", str(w), "Return", check=False)


def agreement_not_given(x):
    os.remove(os.path.join(x.home, ".local/share", "Brackwen", "VI1dOdezar"))


def agreement(x, program):
    # Shown before the intervals are read and before the tray item.
    wait_for_window(x, program, "End User License Agreement")


def no_intervals(x):
    # Without an interval file the preferences window opens at start.
    os.remove(os.path.join(x.config, "com.brackwen.zimbleinterval"))


def preferences_at_start(x, program):
    tray(x, program)
    wait_for_window(x, program, "Zimble Rave")


# name, set-up before the start, what is opened before the server goes, the intervals it then
# saves (None: the file is not read yet, or cannot be, and is left alone), the window whose
# position is saved
CASES = [
    ("the tray menu", None, tray_menu, INTERVALS, None),
    ("the preferences window from the menu", None, preferences, INTERVALS, "Zimble Rave"),
    ("the preferences window at start", no_intervals, preferences_at_start, {"General": "30"}, "Zimble Rave"),
    ("the About window", None, about, INTERVALS, None),
    ("the message log", unreadable_intervals, message_log, None, "Zimble Rave Message Log"),
    ("a message box", birthday_card, message_box, INTERVALS, None),
    ("the agreement window", agreement_not_given, agreement, None, None),
]


def managed_windows(x, program):
    out = x.run("xdotool", "search", "--onlyvisible", "--pid", str(program.pid), check=False)
    clients = set(x.client_list())
    return [int(w) for w in out.split() if int(w) in clients]


def check_icons(x, program, name):
    windows = managed_windows(x, program)
    check(windows or name == "the tray menu", f"{name}: no window of the program is shown")
    for w in windows:
        out = x.run("xprop", "-id", str(w), "_NET_WM_ICON", check=False)
        check("Icon (" in out, f"{name}: window {x.title(w)!r} carries no _NET_WM_ICON: {out.strip()[:200]}")


def state_of(path):
    if not os.path.exists(path):
        return None
    if os.path.isdir(path):
        return "a folder"
    with open(path) as f:
        return f.read()


def server_gone(binary, name, set_up, open_it, saved_intervals, positioned):
    with XSession() as x:
        x.accept_agreement()
        intervals = os.path.join(x.config, "com.brackwen.zimbleinterval")
        positions = os.path.join(x.config, "com.brackwen.duzozararo.windows")
        with open(intervals, "w") as f:
            f.write("".join(k + "\n" + v + "\n" for k, v in INTERVALS.items()))
        if set_up:
            set_up(x)
        unread = state_of(intervals)
        program = x.start("zimble-rave", [binary])
        open_it(x, program)
        check_icons(x, program, name)
        # Only a save after the server has gone can bring these back.
        if saved_intervals:
            with open(intervals, "w") as f:
                f.write("stale\n")
        if os.path.exists(positions):
            os.remove(positions)

        xvfb = next(p for n, p in x.procs if n == "Xvfb")
        xvfb.send_signal(signal.SIGKILL)
        xvfb.wait()
        try:
            code = program.wait(20)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{name}: the program outlived the X server:\n" + x.log_text("zimble-rave"))
        log = x.log_text("zimble-rave")
        # Under the sanitizers a crash also ends with status 1: the report tells.
        check(code == 1 and "Sanitizer" not in log and "runtime error" not in log,
              f"{name}: exit status {code} (a negative one is a signal):\n" + log)
        if saved_intervals:
            check(read_intervals(intervals) == saved_intervals,
                  f"{name}: intervals after the server went: {read_intervals(intervals)}\n" + log)
            check("not saved" not in log and "Exception" not in log, f"{name}: failures reported:\n" + log)
        else:
            check(state_of(intervals) == unread, f"{name}: the interval file that was not read was replaced")
        check(os.path.exists(positions), f"{name}: no window-position file after the server went:\n" + log)
        if positioned:
            with open(positions) as f:
                check(positioned + "_TOP</key>" in f.read(), f"{name}: the open window's position was not saved")
    print(f"X server killed with {name} open: its windows carried the icon, the files were saved, exit status 1")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--case", help="run only the case whose name contains this")
    args = ap.parse_args()
    for case in CASES:
        if args.case and args.case not in case[0]:
            continue
        server_gone(args.binary, *case)
    print("ok")


if __name__ == "__main__":
    run_test(main)
