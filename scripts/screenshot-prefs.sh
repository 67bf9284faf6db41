#!/bin/sh
# Shows the preferences window (with a made-up list of three applications and their icons) on a
# private X display under icewm and saves screenshots as shots/prefs.png (the screen) and
# shots/prefs-window.png (the window with its frame). Stops everything it started.
# screenshot-about.sh runs this script for the About window.
set -eu
cd "$(dirname "$0")/.."
which=${SHOW_WINDOW:-prefs}
case "$which" in prefs) title="Zimble Rave" ;; about) title="About Zimble Rave" ;; *) exit 2 ;; esac
build=${BUILD_DIR:-build}
[ -d "$build" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --target show_window >/dev/null

scratch=$(mktemp -d)
xvfb="" wm="" app=""
cleanup() {
  for pid in $app $wm $xvfb; do kill "$pid" 2>/dev/null || true; done
  for pid in $app $wm $xvfb; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display itself and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
i=0
until [ -s "$scratch/display" ]; do
  i=$((i + 1)); [ $i -le 100 ] || { echo "Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
n=$(tr -d '[:space:]' <"$scratch/display")

# A scratch home: the window writes nothing, but nothing of the user's is read either.
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export DISPLAY=":$n" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  XDG_DATA_HOME="$scratch/home/.local/share" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb
icewm >"$scratch/icewm.log" 2>&1 &
wm=$!
sleep 1

"$build/tests/agent/windows/show_window" "$which" >"$scratch/app.log" 2>&1 &
app=$!
i=0
until grep -q ready "$scratch/app.log"; do
  i=$((i + 1)); [ $i -le 100 ] || { echo "the window did not show" >&2; cat "$scratch/app.log" >&2; exit 1; }
  sleep 0.1
done
sleep 0.5

mkdir -p shots
import -window root "shots/$which.png"
# The window manager's frame around the client window (found by its title): the ancestor just
# below the root window.
win=$(xdotool search --name "^$title\$" | head -n 1)
root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
while :; do
  parent=$(xwininfo -id "$win" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$parent" ] && [ "$parent" != "$root" ] || break
  win=$parent
done
import -window "$win" "shots/$which-window.png"
echo "shots/$which.png shots/$which-window.png"
