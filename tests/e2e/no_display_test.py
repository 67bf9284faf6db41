"""Without its X display the program says so and exits 1: no abort, no core, no file touched.
DISPLAY unset, a display nothing listens on, and an X server that goes between the program's own
check and Qt's connection (a relay that lets only the first connection through)."""

import argparse
import os
import shutil
import socket
import subprocess
import tempfile
import threading

from xsession import check, run_test

SAID = "zimble-rave: Zimble Rave cannot start: "


def listening(number):
    """True when something takes connections for display `number` (abstract or file socket)."""
    for address in ("\0/tmp/.X11-unix/X%d" % number, "/tmp/.X11-unix/X%d" % number):
        s = socket.socket(socket.AF_UNIX)
        try:
            s.connect(address)
            return True
        except OSError:
            pass
        finally:
            s.close()
    return os.path.exists("/tmp/.X%d-lock" % number)


def free_display():
    return next(n for n in range(239, 1000) if not listening(n))


def files_under(folder):
    return sorted(os.path.join(d, n) for d, dirs, names in os.walk(folder) for n in dirs + names)


def run(binary, display, scratch):
    """Runs the program in an empty scratch home; returns its exit code, its output, and what it
    left in the scratch home."""
    home = os.path.join(scratch, "home")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update({"HOME": home, "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
                "XDG_CACHE_HOME": home + "/cache", "XDG_RUNTIME_DIR": home + "/runtime",
                "DBUS_SESSION_BUS_ADDRESS": "disabled:"})
    if display is not None:
        env["DISPLAY"] = display
    p = subprocess.run([binary], env=env, cwd=home, capture_output=True, text=True, timeout=60)
    return p.returncode, p.stdout + p.stderr, files_under(home)


def start_xvfb(scratch):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=open(os.path.join(scratch, "xvfb.log"), "wb"))
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    check(number.strip().isdigit(), "Xvfb did not start")
    return xvfb, int(number)


def relay_once(number, server):
    """Listens for display `number`, lets the first connection through to display `server`, and
    then takes no more: the server seems to go away right after the program looked at it."""
    listener = socket.socket(socket.AF_UNIX)
    listener.bind("\0/tmp/.X11-unix/X%d" % number)
    listener.listen(1)

    def pump(src, dst):
        try:
            while data := src.recv(65536):
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def serve():
        client, _ = listener.accept()
        listener.close()
        upstream = socket.socket(socket.AF_UNIX)
        upstream.connect("\0/tmp/.X11-unix/X%d" % server)
        threading.Thread(target=pump, args=(upstream, client), daemon=True).start()
        pump(client, upstream)

    threading.Thread(target=serve, daemon=True).start()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    args = ap.parse_args()
    scratch = tempfile.mkdtemp(prefix="zr-e2e-")
    try:
        number = free_display()
        cases = [("DISPLAY unset", None, SAID + "cannot connect to an X display: DISPLAY is not set"),
                 ("nothing listens", ":%d" % number, SAID + "cannot connect to the X display ':%d' (" % number)]
        xvfb = None
        if shutil.which("Xvfb"):
            xvfb, server = start_xvfb(scratch)
            relayed = free_display()
            relay_once(relayed, server)
            cases.append(("the server goes before Qt connects", ":%d" % relayed,
                          SAID + "cannot connect to the X display ':%d' (" % relayed))
        else:
            print("the server going before Qt connects: skipped, no Xvfb")
        try:
            for name, display, said in cases:
                code, out, left = run(args.binary, display, scratch)
                check(code == 1, f"{name}: exit code {code} (-6 is an abort):\n{out}")
                check(said in out, f"{name}: not said:\n{out}")
                check(not left, f"{name}: files touched: {left}")
                print(f"{name}: told, exit code 1, no file touched")
        finally:
            if xvfb:
                xvfb.terminate()
                xvfb.wait()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    run_test(main)
