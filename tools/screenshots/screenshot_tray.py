"""Screenshots of the program's tray icon and its opened menu on Xvfb + icewm."""

import os
import sys

# The private X session of the end-to-end tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from xsession import XSession  # noqa: E402


def screen_size(x):
    w, h = x.run("xdpyinfo").split("dimensions:")[1].split()[0].split("x")
    return int(w), int(h)


def menu_windows(x, icon):
    """The program's visible popup menus: its windows that are not the tray icon, first opened first."""
    out = x.run("xdotool", "search", "--onlyvisible", "--class", "zimble-rave", check=False)
    return [w for w in (int(v) for v in out.split()) if w != icon and x.geometry(w)[3] > 40]


def menu_window(x, icon):
    menus = menu_windows(x, icon)
    return menus[0] if menus else None


def shown(x, window):
    """True once `window` is mapped with a size of its own."""
    out = x.run("xwininfo", "-id", str(window), check=False)
    return "IsViewable" in out and x.geometry(window)[2] > 1


def main(binary, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    with XSession() as x:
        x.accept_agreement()
        program = x.start("zimble-rave", [binary])
        x.wait_for(lambda: len(x.tray_icons()) > 0, 20, "the tray icon")
        icon = x.tray_icons()[0]
        x.wait_for(lambda: shown(x, icon), 10, "the tray icon to show")
        ix, iy, iw, ih = x.geometry(icon)
        width, height = screen_size(x)
        x.screenshot(os.path.join(out_dir, "tray.png"), crop=f"{width}x{height - iy + 12}+0+{iy - 12}")

        # A click opens the menu; resting on "Help" (the middle row) opens its submenu.
        x.run("xdotool", "mousemove", str(ix + iw // 2), str(iy + ih // 2), "click", "1")
        x.wait_for(lambda: menu_window(x, icon) is not None, 10, "the menu")
        mx, my, mw, mh = x.geometry(menu_window(x, icon))
        x.run("xdotool", "mousemove", str(mx + mw // 2), str(my + mh // 2))
        x.run("xdotool", "mousemove_relative", "--", "3", "0")
        x.wait_for(lambda: len(menu_windows(x, icon)) > 1, 10, "the Help submenu")
        width, height = screen_size(x)
        x.screenshot(os.path.join(out_dir, "tray-menu.png"), crop=f"520x{height - my + 40}+{width - 520}+{my - 40}")
        x.run("xdotool", "key", "Escape")
        x.run("xdotool", "key", "Escape")
        x.stop(program)
    print("wrote", os.path.join(out_dir, "tray.png"), "and", os.path.join(out_dir, "tray-menu.png"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
