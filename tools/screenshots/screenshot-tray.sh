#!/bin/sh
# Screenshots of the tray icon and its opened menu, on a private Xvfb display with icewm:
# shots/tray.png and shots/tray-menu.png. Builds the program first when needed.
set -eu
cd "$(dirname "$0")/.."
if [ ! -x build/src/zimble-rave ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target zimble-rave
fi
exec python3 tests/e2e/screenshot_tray.py "$PWD/build/src/zimble-rave" "$PWD/shots"
