#!/bin/sh
# Shows one of the program's windows on a private X display under icewm and saves a screenshot
# of the screen as shots/NAME.png (and, with a title, of the framed window as
# shots/NAME-window.png). Stops everything it started.
#   screenshot-window.sh NAME TARGET PROGRAM [TITLE] [ARGS...]
# TARGET is the build target that makes PROGRAM (a path inside the build folder); PROGRAM prints
# "ready" once its window shows. The screenshot-*.sh scripts call this one.
set -eu
cd "$(dirname "$0")/.."
name=$1 target=$2 program=$3
title=${4:-}
[ $# -ge 4 ] && shift 4 || shift $#
build=${BUILD_DIR:-build}
[ -d "$build" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --target "$target" >/dev/null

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

# A scratch home: nothing of the user's is read or written.
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export DISPLAY=":$n" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  XDG_DATA_HOME="$scratch/home/.local/share" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb
icewm >"$scratch/icewm.log" 2>&1 &
wm=$!
sleep 1

"$build/$program" "$@" >"$scratch/app.log" 2>&1 &
app=$!
i=0
until grep -q ready "$scratch/app.log"; do
  i=$((i + 1)); [ $i -le 100 ] || { echo "the window did not show" >&2; cat "$scratch/app.log" >&2; exit 1; }
  sleep 0.1
done
sleep 0.5

mkdir -p shots
import -window root "shots/$name.png"
echo "shots/$name.png"
[ -n "$title" ] || exit 0
# The window manager's frame around the client window (found by its title): the ancestor just
# below the root window.
win=$(xdotool search --name "^$title\$" | head -n 1)
root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
while :; do
  parent=$(xwininfo -id "$win" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$parent" ] && [ "$parent" != "$root" ] || break
  win=$parent
done
import -window "$win" "shots/$name-window.png"
echo "shots/$name-window.png"
