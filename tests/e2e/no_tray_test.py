"""End to end on a private X desktop without a tray that takes the program's icon in: with no
tray at all the program shows "StatusItem not loaded.", with a tray that owns its selection but
never embeds anything "Sorry, unable to create StatusItem."; either way it says on stderr that it
cannot start and why, and exits 1."""

import argparse

from xsession import XSession, check, run_test


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("testclient")
    args = ap.parse_args()
    cases = [
        ("no tray", None, "StatusItem not loaded. (no system tray on this display)"),
        ("a tray that never takes the icon in", "_NET_SYSTEM_TRAY_S0",
         "Sorry, unable to create StatusItem. (the system tray did not take its icon in)"),
    ]
    for n, (name, selection, reason) in enumerate(cases):
        with XSession(wm="openbox", tray=False) as x:
            x.accept_agreement()
            if selection:
                tray = x.start("deaf-tray", [args.testclient, "--own-selection", selection])
                x.wait_for(lambda: "owns " + selection in x.log_text("deaf-tray"), 10, "the tray")
            log = "program-%d" % n
            program = x.start(log, [args.binary])
            said = "zimble-rave: Zimble Rave cannot start: " + reason + "\n"

            def box():  # the message box, not the preferences window of a first start
                for w in x.run("xdotool", "search", "--onlyvisible", "--pid", str(program.pid),
                               check=False).split():
                    if "_NET_WM_WINDOW_TYPE_DIALOG" in x.run("xprop", "-id", w, "_NET_WM_WINDOW_TYPE",
                                                             check=False):
                        return w
                return None

            x.wait_for(lambda: box() or program.poll() is not None, 30, name + ": the message box")
            if box():
                x.run("xdotool", "windowactivate", "--sync", box(), check=False)
                x.run("xdotool", "key", "--window", box(), "Return", check=False)
            try:
                code = program.wait(10)
            except Exception:
                raise AssertionError(name + ": the program did not quit:\n" + x.log_text(log))
            text = x.log_text(log)
            check(said in text, name + ": not said on stderr:\n" + text)
            check(code == 1, f"{name}: exit code {code}:\n" + text)
            if selection:
                check(tray.poll() is None, name + ": the tray went away")
        print(name + ": told in a box and on stderr, exit code 1")


if __name__ == "__main__":
    run_test(main)
