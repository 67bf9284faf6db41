"""Screenshots of the program's tray icon and its opened menu on Xvfb + icewm."""

import os
import sys
import time

from xsession import XSession


def screen_size(x):
    w, h = x.run("xdpyinfo").split("dimensions:")[1].split()[0].split("x")
    return int(w), int(h)


def menu_window(x, icon):
    """The program's visible popup menu: one of its windows that is not the tray icon."""
    out = x.run("xdotool", "search", "--onlyvisible", "--class", "zimble-rave", check=False)
    for w in (int(v) for v in out.split()):
        if w != icon and x.geometry(w)[3] > 40:
            return w
    return None


def main(binary, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    with XSession() as x:
        program = x.start("zimble-rave", [binary])
        x.wait_for(lambda: len(x.tray_icons()) > 0, 20, "the tray icon")
        time.sleep(0.5)
        icon = x.tray_icons()[0]
        ix, iy, iw, ih = x.geometry(icon)
        width, height = screen_size(x)
        x.screenshot(os.path.join(out_dir, "tray.png"), crop=f"{width}x{height - iy + 12}+0+{iy - 12}")

        # A click opens the menu; resting on "Help" (the middle row) opens its submenu.
        x.run("xdotool", "mousemove", str(ix + iw // 2), str(iy + ih // 2), "click", "1")
        x.wait_for(lambda: menu_window(x, icon) is not None, 10, "the menu")
        mx, my, mw, mh = x.geometry(menu_window(x, icon))
        x.run("xdotool", "mousemove", str(mx + mw // 2), str(my + mh // 2))
        time.sleep(0.2)
        x.run("xdotool", "mousemove_relative", "--", "3", "0")
        time.sleep(0.8)
        width, height = screen_size(x)
        x.screenshot(os.path.join(out_dir, "tray-menu.png"), crop=f"520x{height - my + 40}+{width - 520}+{my - 40}")
        x.run("xdotool", "key", "Escape")
        x.run("xdotool", "key", "Escape")
        x.stop(program)
    print("wrote", os.path.join(out_dir, "tray.png"), "and", os.path.join(out_dir, "tray-menu.png"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
