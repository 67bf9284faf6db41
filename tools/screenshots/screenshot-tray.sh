#!/bin/sh
# Screenshots of the tray icon and its opened menu, on a private Xvfb display with icewm:
# shots/tray.png and shots/tray-menu.png. Builds the program first when needed.
set -eu
cd "$(dirname "$0")/../.."
[ -d build ] || cmake --preset dev >/dev/null
cmake --build --preset dev --target zimble-rave >/dev/null
exec python3 tools/screenshots/screenshot_tray.py "$PWD/build/bin/zimble-rave" "$PWD/shots"
