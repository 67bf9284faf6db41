#!/bin/sh
# Shows the end-user agreement window on a private X display under icewm and saves a
# screenshot as shots/eula.png. Stops everything it started.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -d "$build" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --target show_eula >/dev/null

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

# A scratch home: "Agree" would write its marker there.
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export DISPLAY=":$n" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  XDG_DATA_HOME="$scratch/home/.local/share" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb
icewm >"$scratch/icewm.log" 2>&1 &
wm=$!
sleep 1

"$build/tests/agent/windows/show_eula" >"$scratch/app.log" 2>&1 &
app=$!
i=0
until grep -q ready "$scratch/app.log"; do
  i=$((i + 1)); [ $i -le 100 ] || { echo "the window did not show" >&2; cat "$scratch/app.log" >&2; exit 1; }
  sleep 0.1
done
sleep 0.5

mkdir -p shots
import -window root shots/eula.png
echo "shots/eula.png"
