"""End to end on a private X desktop: a message box or modal window of the program that another X
client destroys (xdotool windowclose, as a window manager's kill does) counts as answered by its
cancel button, and the program goes on: its tray menu opens again and the Quit item ends it with
the files saved. The update check's boxes come from a copy of the program whose web site is a
server of this test on 127.0.0.1."""

import argparse
import http.server
import os
import re
import subprocess
import threading

from server_gone_test import birthday_card, menus, tray_menu, visible_windows
from xsession import XSession, check, run_test

INTERVALS = "General\n30\n"


class ReleaseSite(http.server.BaseHTTPRequestHandler):
    """Answers the release query with the asker's own version (from its User-Agent), or a newer one."""

    asked = 0
    newer = False

    def do_GET(self):
        ReleaseSite.asked += 1
        version = re.search(r"/([0-9.]+)$", self.headers.get("User-Agent", "")).group(1)
        if self.newer:
            version = str(int(version.split(".")[0]) + 1) + ".0.0"
        body = f"Zimble Rave\n{version}\n".encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def fifo_for_intervals(x):
    path = os.path.join(x.config, "com.brackwen.zimbleinterval")
    os.remove(path)
    os.mkfifo(path)


def birthday(x):
    birthday_card(x)


def no_agreement(x):
    os.remove(os.path.join(x.home, ".local/share", "Brackwen", "VI1dOdezar"))


def at_start(x, program):
    pass


def check_for_updates(x, program):
    tray_menu(x, program)
    x.run("xdotool", "key", "Down", "Down", "Right")
    x.wait_for(lambda: len(menus(x)) >= 2, 20, "the Help submenu")
    x.run("xdotool", "key", "Down", "Down", "Return")
    x.park_pointer()


def quit_from_menu(x, program):
    tray_menu(x, program)
    x.run("xdotool", "key", "Down", "Down", "Down", "Return")
    x.park_pointer()
    return program.wait(20)


# name, set-up before the start, what brings the box up, its title, the release the web site
# answers (None: the program as built, which asks no site of the test), exit status of the quit
# that follows (None: destroying it ends the program, as its cancel button does)
CASES = [
    ("the notice of a FIFO in place of the interval file", fifo_for_intervals, at_start, "Zimble Rave", None, 1),
    ("the birthday greeting", birthday, at_start, "Zimble Rave", None, 0),
    ("up to date", None, check_for_updates, "Zimble Rave", "the same", 0),
    ("a new version", None, check_for_updates, "Zimble Rave", "newer", 0),
    ("the agreement window", no_agreement, at_start, "End User License Agreement", None, None),
]


def page_opener(x):
    """An xdg-open that notes the address it is given in the file it returns, for Qt to find."""
    folder = os.path.join(x.root, "bin")
    os.makedirs(folder, exist_ok=True)
    opened = os.path.join(x.root, "opened")
    with open(os.path.join(folder, "xdg-open"), "w") as f:
        f.write(f'#!/bin/sh\necho "$1" >> "{opened}"\n')
    os.chmod(os.path.join(folder, "xdg-open"), 0o755)
    return folder, opened


def destroyed_box(binary, site_binary, name, set_up, bring_up, title, release, quit_status):
    ReleaseSite.asked = 0
    ReleaseSite.newer = release == "newer"
    server = http.server.HTTPServer(("127.0.0.1", 0), ReleaseSite)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        with XSession() as x:
            x.accept_agreement()
            intervals = os.path.join(x.config, "com.brackwen.zimbleinterval")
            with open(intervals, "w") as f:
                f.write(INTERVALS)
            if set_up:
                set_up(x)
            site = f"http://127.0.0.1:{server.server_port}"
            folder, opened = page_opener(x)
            # A final release tells of a newer one.
            env = dict(x.env, ZR_E2E_SITE=site, ZR_E2E_STAGE="3", PATH=folder + os.pathsep + x.env["PATH"])
            program = x.start("zimble-rave", [site_binary if release else binary], env=env)
            bring_up(x, program)
            x.wait_for(lambda: visible_windows(x, program, title) or program.poll() is not None, 20, name)
            boxes = visible_windows(x, program, title)
            check(len(boxes) == 1, f"{name}: windows {boxes}:\n" + x.log_text("zimble-rave"))
            x.run("xdotool", "windowclose", str(boxes[0]))
            if quit_status is None:
                try:
                    code = program.wait(20)
                except subprocess.TimeoutExpired:
                    raise AssertionError(f"{name}: the program did not go on:\n" + x.log_text("zimble-rave"))
                check(code == 0, f"{name}: exit status {code}:\n" + x.log_text("zimble-rave"))
                check(not os.path.exists(os.path.join(x.home, ".local/share", "Brackwen", "VI1dOdezar")),
                      f"{name}: destroying it accepted the agreement")
            else:
                # The menu opens once the box is gone; before the mend the modal box kept it shut.
                tray_menu(x, program)
                x.run("xdotool", "key", "Escape")
                x.wait_for(lambda: not menus(x), 20, "the tray menu to close")
                # Only the save at quit can bring them back.
                if quit_status == 0:
                    with open(intervals, "w") as f:
                        f.write("stale\n")
                code = quit_from_menu(x, program)
                check(code == quit_status, f"{name}: exit status {code}:\n" + x.log_text("zimble-rave"))
                if quit_status == 0:
                    with open(intervals) as f:
                        check(f.read() == INTERVALS, f"{name}: the intervals were not saved")
            if release:
                check(ReleaseSite.asked == 1, f"{name}: the web site was asked {ReleaseSite.asked} times")
            # The new version's page opens once its notice is answered.
            pages = open(opened).read().split() if os.path.exists(opened) else []
            check(pages == ([site + "/duzozararo.php"] if release == "newer" else []), f"{name}: pages opened {pages}")
            log = x.log_text("zimble-rave")
            check(not any(s in log for s in ("XCB error", "Exception", "Sanitizer", "runtime error")),
                  f"{name}: the program said:\n" + log)
    finally:
        server.shutdown()
        server.server_close()
    print(f"{name}: destroyed from outside, the program went on")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("site_binary", help="the program with its web site taken from ZR_E2E_SITE")
    ap.add_argument("--case", help="run only the case whose name contains this")
    args = ap.parse_args()
    for case in CASES:
        if args.case and args.case not in case[0]:
            continue
        destroyed_box(args.binary, args.site_binary, *case)
    print("ok")


if __name__ == "__main__":
    run_test(main)
