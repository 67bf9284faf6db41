"""A private X desktop for tests: Xvfb on a free display with a window manager (icewm by default,
whose panel has a system tray; under the others trayer stands in as the tray), X clients, and the
program under test in a scratch home. Everything it starts is stopped by PID."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


HERE = os.path.dirname(os.path.abspath(__file__))


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run_test(main):
    """Runs an end-to-end test's main: a failed check prints its finding and exits 1."""
    try:
        main()
    except AssertionError as e:
        print("FAILED:", e, file=sys.stderr)
        sys.exit(1)

# How each window manager is started. Some read their settings over D-Bus and quit without a
# session bus; i3 gets a set-up of its own (no bar, no wizard).
WINDOW_MANAGERS = {
    "icewm": ["icewm"],
    "openbox": ["openbox"],
    "xfwm4": ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"],
    "fluxbox": ["fluxbox"],
    "mutter": ["dbus-run-session", "--", "mutter", "--x11", "--replace"],
    "kwin_x11": ["dbus-run-session", "--", "kwin_x11", "--replace"],
    "marco": ["dbus-run-session", "--", "marco", "--replace"],
    "metacity": ["dbus-run-session", "--", "metacity", "--replace"],
    "awesome": ["awesome"],
    "fvwm": ["fvwm"],
    "i3": ["i3", "-c", os.path.join(HERE, "..", "data", "i3.conf")],
}


def installed(wm):
    return all(shutil.which(p) for p in {wm, WINDOW_MANAGERS[wm][0]})


class XSession:
    def __init__(self, width=1024, height=768, wm="icewm", tray=True):
        """`tray` False: no trayer beside a window manager that has no tray of its own."""
        self.wm = wm
        self.tray = tray
        self.height = height
        self.root = tempfile.mkdtemp(prefix="zr-e2e-")
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.home, ".config")
        for d in (self.config, os.path.join(self.home, ".local/share"), os.path.join(self.home, "Desktop"),
                  os.path.join(self.root, "runtime")):
            os.makedirs(d, exist_ok=True)
        os.chmod(os.path.join(self.root, "runtime"), 0o700)
        self.procs = []  # (name, Popen), stopped in reverse order
        self.display = None
        try:
            self._start_xvfb(width, height)
            self.env = self._environment()
            self._start_window_manager()
        except BaseException:
            self.close()
            raise

    # --- set-up -----------------------------------------------------------------------------

    def _start_xvfb(self, width, height):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self._log("xvfb"))
        os.close(write_end)
        self.procs.append(("Xvfb", xvfb))
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def _environment(self):
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_DESKTOP_DIR": os.path.join(self.home, "Desktop"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
        })
        # The program talks to this display only: no session bus, no other platform.
        for k in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SESSION_MANAGER"):
            env.pop(k, None)
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        return env

    def _start_window_manager(self):
        self.start(self.wm, WINDOW_MANAGERS[self.wm])
        self.wait_for(self.window_manager_announced, 30, self.wm + " to announce itself")
        self._wait_until_managing()
        if self.wm == "icewm":
            self.wait_for(lambda: self.window_named("SystemTray") is not None, 20, "icewm's system tray")
        elif self.tray:
            self.start("trayer", ["trayer", "--edge", "top", "--align", "center", "--widthtype", "request",
                                  "--height", "24", "--SetDockType", "true"])
            self.wait_for(lambda: any("IsViewable" in self.run("xwininfo", "-id", str(w), check=False)
                                      for w in self.windows_of_class("Trayer")), 20, "trayer")
        self.park_pointer()

    def _wait_until_managing(self):
        """Some window managers (openbox) announce themselves before they take map requests, and drop
        the ones that come in between: a window mapped then (trayer's) is never shown. A probe
        window is mapped until the manager manages it, then closed; the manager is ready once it
        has also dropped the probe from its client list."""
        probe = self.start("probe", ["xlogo", "-name", "zr-probe"])
        self.wait_for(lambda: self.run("xdotool", "search", "--classname", "^zr-probe$", check=False).split(), 30,
                      "the probe window")
        window = int(self.run("xdotool", "search", "--classname", "^zr-probe$").split()[0])

        def managed():
            if "window state:" in self.run("xprop", "-id", str(window), "WM_STATE", check=False):
                return True
            self.run("xdotool", "windowmap", str(window), check=False)  # again, in case it was dropped
            return False
        self.wait_for(managed, 30, self.wm + " to manage a window")
        self.stop(probe)
        self.wait_for(lambda: window not in self.client_list(), 30, self.wm + " to let the probe go")

    def park_pointer(self):
        """Puts the pointer on the bare desktop, where no window takes the focus by it (fvwm)."""
        self.run("xdotool", "mousemove", "40", str(self.height - 40), check=False)

    def window_manager_announced(self):
        """_NET_SUPPORTING_WM_CHECK on the root names a window that names itself."""
        def check(window):
            out = self.run("xprop", "-id" if window else "-root", *([hex(window)] if window else []),
                           "_NET_SUPPORTING_WM_CHECK", check=False)
            m = re.search(r"window id # (0x[0-9a-f]+)", out)
            return int(m.group(1), 16) if m else None
        w = check(None)
        return w is not None and check(w) == w

    def accept_agreement(self):
        """Makes the program find the agreement accepted at an earlier start."""
        support = os.path.join(self.home, ".local/share", "Brackwen")
        os.makedirs(support, exist_ok=True)
        with open(os.path.join(support, "VI1dOdezar"), "w") as f:
            f.write("Agreed\n")

    def _log(self, name):
        return open(os.path.join(self.root, name + ".log"), "wb")

    def start(self, name, argv, env=None):
        """Starts a client on the display; its output goes to <name>.log in the scratch folder."""
        p = subprocess.Popen(argv, env=env or self.env, stdout=self._log(name), stderr=subprocess.STDOUT)
        self.procs.append((name, p))
        return p

    def log_text(self, name):
        with open(os.path.join(self.root, name + ".log"), errors="replace") as f:
            return f.read()

    # --- looking at the display ----------------------------------------------------------------

    def run(self, *argv, check=True):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, check=check).stdout

    def tree(self):
        return self.run("xwininfo", "-root", "-tree")

    def window_named(self, name):
        m = re.search(r"^\s*(0x[0-9a-f]+) \"" + re.escape(name) + r"\"", self.tree(), re.M)
        return int(m.group(1), 16) if m else None

    def windows_of_class(self, wm_class):
        out = self.run("xdotool", "search", "--class", "^" + wm_class + "$", check=False)
        return [int(w) for w in out.split()]

    def client_window(self, wm_class):
        """The managed top-level window of a class (the one in _NET_CLIENT_LIST)."""
        clients = set(self.client_list())
        for w in self.windows_of_class(wm_class):
            if w in clients:
                return w
        return None

    def client_list(self):
        out = self.run("xprop", "-root", "_NET_CLIENT_LIST", check=False)
        return [int(x, 16) for x in re.findall(r"0x[0-9a-f]+", out)]

    def active_window(self):
        out = self.run("xprop", "-root", "_NET_ACTIVE_WINDOW", check=False)
        m = re.search(r"0x[0-9a-f]+", out)
        return int(m.group(0), 16) if m else None

    def iconified(self, window):
        """True when WM_STATE says Iconic or _NET_WM_STATE holds _NET_WM_STATE_HIDDEN."""
        out = self.run("xprop", "-id", str(window), "WM_STATE", "_NET_WM_STATE", check=False)
        return "window state: Iconic" in out or "_NET_WM_STATE_HIDDEN" in out

    def activate(self, window):
        self.run("xdotool", "windowactivate", "--sync", str(window), check=False)
        self.wait_for(lambda: self.active_window() == window and not self.iconified(window), 10,
                      f"window {window:#x} to become active")

    def geometry(self, window):
        out = self.run("xwininfo", "-id", str(window))
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", out).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", out).group(1))
        w = int(re.search(r"Width:\s+(\d+)", out).group(1))
        h = int(re.search(r"Height:\s+(\d+)", out).group(1))
        return x, y, w, h

    def own_tray_icon(self):
        """The program's icon in the tray: its small window that is shown and is no client."""
        clients = set(self.client_list())
        for w in self.windows_of_class("zimble-rave"):
            if w in clients:
                continue
            out = self.run("xwininfo", "-id", str(w), check=False)
            if "IsViewable" in out and int(re.search(r"Width:\s+(\d+)", out).group(1)) <= 64:
                return w
        return None

    def choose_from_tray_menu(self, presses_down):
        """Opens the program's tray menu with a click and chooses the item `presses_down` down."""
        icon = self.own_tray_icon()
        self.run("xdotool", "mousemove", "--window", str(icon), "4", "4", "click", "1")
        time.sleep(0.7)
        self.run("xdotool", "key", *(["Down"] * presses_down), "Return")
        self.park_pointer()

    def title(self, window):
        out = self.run("xprop", "-id", str(window), "_NET_WM_NAME", check=False)
        m = re.search(r'= "(.*)"$', out.strip())
        return m.group(1) if m else None

    def tray_icons(self):
        """Windows docked in icewm's system tray."""
        tray = self.window_named("SystemTray")
        if tray is None:
            return []
        out = self.run("xwininfo", "-children", "-id", str(tray), check=False)
        return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)", out, re.M)]

    def screenshot(self, path, crop=None):
        args = ["import", "-window", "root"]
        if crop:
            args += ["-crop", crop]
        self.run(*args, path)

    @staticmethod
    def wait_for(condition, timeout, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        raise AssertionError("timed out waiting for " + what)

    # --- tear-down ------------------------------------------------------------------------------

    def stop(self, proc, sig=signal.SIGTERM, timeout=10):
        """Sends `sig` to one process we started and waits for it; returns its exit code."""
        if proc.poll() is None:
            proc.send_signal(sig)
            try:
                proc.wait(timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        return proc.returncode

    def close(self, keep=False):
        for _, p in reversed(self.procs):
            self.stop(p, timeout=5)
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close(keep=os.environ.get("ZR_E2E_KEEP") == "1")
