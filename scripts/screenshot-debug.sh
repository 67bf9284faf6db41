#!/bin/sh
# Shows the message log window with two reports on a private X display under icewm and saves
# a screenshot as shots/debug.png. Stops everything it started.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -d "$build" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --target show_message_log >/dev/null

scratch=$(mktemp -d)
xvfb="" wm="" app=""
cleanup() {
  for pid in $app $wm $xvfb; do kill "$pid" 2>/dev/null || true; done
  for pid in $app $wm $xvfb; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

# A free display number.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
i=0
until [ -e "/tmp/.X11-unix/X$n" ]; do
  i=$((i + 1)); [ $i -le 100 ] || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done

mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export DISPLAY=":$n" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  XDG_DATA_HOME="$scratch/home/.local/share" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb
icewm >"$scratch/icewm.log" 2>&1 &
wm=$!
sleep 1

"$build/tests/diagnostics/show_message_log" >"$scratch/app.log" 2>&1 &
app=$!
i=0
until grep -q ready "$scratch/app.log"; do
  i=$((i + 1)); [ $i -le 100 ] || { echo "the window did not show" >&2; cat "$scratch/app.log" >&2; exit 1; }
  sleep 0.1
done
sleep 0.5

mkdir -p shots
import -window root shots/debug.png
echo "shots/debug.png"
