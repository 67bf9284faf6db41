"""End to end on a private X desktop: a start-up that cannot go on says why and exits 1, one
instance per display, and saves that fail at quit are named and make the exit status 1. (The X
server going away: server_gone_test.py.)"""

import argparse
import os
import shutil
import signal
import subprocess
import time

from xsession import XSession, check, run_test


def prepare(x):
    """An earlier run's files: the agreement accepted, intervals and window positions saved."""
    x.accept_agreement()
    intervals = os.path.join(x.config, "com.brackwen.zimbleinterval")
    with open(intervals, "w") as f:
        f.write("XEyes\n0\nGeneral\n2\n")
    return intervals, os.path.join(x.config, "com.brackwen.duzozararo.windows")


def snapshot(x):
    """Every file of the scratch home with its size and modification time."""
    files = {}
    for folder, _, names in os.walk(x.home):
        for n in names:
            st = os.stat(os.path.join(folder, n))
            files[os.path.join(folder, n)] = (st.st_size, st.st_mtime_ns)
    return files


def start_and_wait_for_tray(x, binary, name, env=None):
    before = len(x.tray_icons())
    p = x.start(name, [binary], env=env)
    x.wait_for(lambda: len(x.tray_icons()) > before or p.poll() is not None, 20, name + "'s tray icon")
    check(p.poll() is None, f"{name} ended at start:\n" + x.log_text(name))
    return p


def answer_message_box(x, proc, what):
    """The message box waits for the user: answer it with Return."""
    def message_box():
        out = x.run("xdotool", "search", "--onlyvisible", "--pid", str(proc.pid), check=False)
        return [int(w) for w in out.split()]
    x.wait_for(lambda: message_box() or proc.poll() is not None, 20, what)
    for w in message_box():
        x.run("xdotool", "windowactivate", "--sync", str(w), check=False)
        x.run("xdotool", "key", "--window", str(w), "Return", check=False)


def cannot_start(x, binary):
    """A start-up that cannot go on (no private place for the instance lock, no folder for the
    settings or the data) says what, where and why before any window, and the exit status is 1."""
    said = "zimble-rave: Zimble Rave cannot start: "
    a_file = os.path.join(x.root, "a-file")
    with open(a_file, "w") as f:
        f.write("x")
    lock_folder = os.path.join(x.home, ".cache", "zimble-rave")
    no_lock_place = {"XDG_RUNTIME_DIR": None, "XDG_CACHE_HOME": None}
    cases = [
        ("no HOME", {"HOME": None, "XDG_CONFIG_HOME": None},
         "no folder for the settings: $XDG_CONFIG_HOME, else ~/.config: neither XDG_CONFIG_HOME nor HOME is set to "
         "an absolute path"),
        ("relative HOME", {"HOME": ".", "XDG_CONFIG_HOME": None},
         "no folder for the settings: $XDG_CONFIG_HOME, else ~/.config: neither XDG_CONFIG_HOME nor HOME is set to "
         "an absolute path"),
        ("settings folder a file", {"XDG_CONFIG_HOME": a_file},
         f"no folder for the settings: {a_file}: Not a directory (from XDG_CONFIG_HOME)"),
        ("settings folder cannot be made", {"XDG_CONFIG_HOME": "/proc/x/cfg"},
         "no folder for the settings: /proc/x/cfg: No such file or directory (from XDG_CONFIG_HOME)"),
        ("data folder a file", {"XDG_DATA_HOME": a_file},
         f"no folder for the data: {a_file}: Not a directory (from XDG_DATA_HOME)"),
        ("lock folder a link", no_lock_place,
         f"no place for the instance lock: {lock_folder}: it is a symbolic link, which is never followed"),
        ("lock folder a file", no_lock_place, f"no place for the instance lock: {lock_folder}: Not a directory"),
    ]
    for name, changes, reason in cases:
        shutil.rmtree(os.path.dirname(lock_folder), ignore_errors=True)
        os.makedirs(os.path.dirname(lock_folder))
        if name == "lock folder a link":
            os.symlink(x.root, lock_folder)
        elif name == "lock folder a file":
            with open(lock_folder, "w") as f:
                f.write("x")
        env = dict(x.env)
        for k, v in changes.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        files = snapshot(x)
        program = x.start("cannot-start", [binary], env=env)
        x.wait_for(lambda: said in x.log_text("cannot-start") or program.poll() is not None, 20,
                   name + ": the message that it cannot start")
        shown = x.run("xdotool", "search", "--onlyvisible", "--pid", str(program.pid), check=False).split()
        answer_message_box(x, program, name + ": the message that it cannot start")
        try:
            code = program.wait(10)
        except Exception:
            raise AssertionError(name + ": the program did not quit:\n" + x.log_text("cannot-start"))
        log = x.log_text("cannot-start")
        check(said + reason + "\n" in log, name + ": no reason given:\n" + log)
        check(code == 1, f"{name}: exit code {code} of a start-up that could not go on:\n" + log)
        check(len(shown) <= 1, f"{name}: {len(shown)} windows shown beside the message")
        check(snapshot(x) == files, name + ": files touched")
        print(f"{name}: what, where and why told, exit code 1")
    shutil.rmtree(os.path.dirname(lock_folder), ignore_errors=True)


def second_instance(x, binary, env=None, what="second instance"):
    first = start_and_wait_for_tray(x, binary, "first", env)
    time.sleep(0.5)
    files = snapshot(x)
    second = x.start("second", [binary], env=env)
    x.wait_for(lambda: "Zimble Rave is already running." in x.log_text("second") or second.poll() is not None, 20,
               "the second instance to say that one runs")
    answer_message_box(x, second, "the second instance's message")
    try:
        code = second.wait(10)
    except Exception:
        raise AssertionError("the second instance did not quit:\n" + x.log_text("second"))
    check(code == 0, f"second instance exit code {code}:\n" + x.log_text("second"))
    check(first.poll() is None, "the first instance ended")
    check(len(x.tray_icons()) == 1, f"{len(x.tray_icons())} tray icons")
    check(snapshot(x) == files, "the second instance touched files")
    code = x.stop(first, signal.SIGTERM)
    check(code == 0, f"first instance exit code {code}:\n" + x.log_text("first"))
    print(what + ": told, quit, touched nothing")


def second_instance_without_runtime_folder(x, binary):
    """Without a runtime folder the lock is in the user's own cache folder, made private when it
    was open to others: the second start still finds the first."""
    folder = os.path.join(x.home, ".cache", "zimble-rave")
    os.makedirs(folder, exist_ok=True)
    os.chmod(folder, 0o755)
    env = {k: v for k, v in x.env.items() if k not in ("XDG_RUNTIME_DIR", "XDG_CACHE_HOME")}
    second_instance(x, binary, env, "second instance, lock in the cache folder")
    check(os.stat(folder).st_mode & 0o777 == 0o700, f"{folder} left open to others")


def read_only_at_quit(x, binary, intervals, positions):
    mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", x.config], capture_output=True, text=True)
    if mount.returncode != 0:
        print("read-only folder at quit: skipped, cannot mount a tmpfs (needs root): " + mount.stderr.strip())
        return
    try:
        prepare(x)
        program = start_and_wait_for_tray(x, binary, "read-only")
        subprocess.run(["mount", "-o", "remount,ro", x.config], check=True)
        code = x.stop(program, signal.SIGTERM)
        log = x.log_text("read-only")
        check(code == 1, f"exit code {code} after failed saves:\n" + log)
        for path in (positions, intervals):
            check(path + ": Read-only file system" in log, path + " not reported:\n" + log)
    finally:
        subprocess.run(["umount", "-l", x.config])
    print("read-only folder at quit: both files tried, both failures named, exit code 1")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    args = ap.parse_args()
    with XSession() as x:
        intervals, positions = prepare(x)
        cannot_start(x, args.binary)
        second_instance(x, args.binary)
        second_instance_without_runtime_folder(x, args.binary)
        read_only_at_quit(x, args.binary, intervals, positions)
    print("ok")


if __name__ == "__main__":
    run_test(main)
