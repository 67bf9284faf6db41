#!/bin/sh
# Shows one of the program's windows on a private X display under icewm and saves a screenshot
# of the screen as shots/NAME.png (and, with --frame, of the framed window as
# shots/NAME-window.png). Stops everything it started.
#   screenshot-window.sh NAME PROGRAM TITLE [--frame] [ARGS...]
# PROGRAM is a build target of tools/screenshots; TITLE is the title of the window it shows,
# which the script waits for. The screenshot-*.sh scripts call this one.
set -eu
cd "$(dirname "$0")/../.."
name=$1 program=$2 title=$3
shift 3
frame=""
if [ "${1:-}" = "--frame" ]; then frame=yes; shift; fi
[ -d build ] || cmake --preset dev >/dev/null
cmake --build --preset dev --target "$program" >/dev/null

scratch=$(mktemp -d)
xvfb="" wm="" app=""
cleanup() {
  for pid in $app $wm $xvfb; do kill "$pid" 2>/dev/null || true; done
  for pid in $app $wm $xvfb; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

# Polls `condition` (a shell command) every 0.05 s for up to 20 s.
wait_until() {
  what=$1 condition=$2 i=0
  until sh -c "$condition" >/dev/null 2>&1; do
    i=$((i + 1))
    [ $i -le 400 ] || { echo "timed out waiting for $what" >&2; cat "$scratch"/*.log >&2; exit 1; }
    sleep 0.05
  done
}

# Xvfb picks a free display itself and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
wait_until "Xvfb" "test -s '$scratch/display'"
n=$(tr -d '[:space:]' <"$scratch/display")

# A scratch home: nothing of the user's is read or written.
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export DISPLAY=":$n" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  XDG_DATA_HOME="$scratch/home/.local/share" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb
icewm >"$scratch/icewm.log" 2>&1 &
wm=$!
# icewm is up once its system tray is.
wait_until "icewm" "xwininfo -root -tree | grep -q '\"SystemTray\"'"

"build/bin/$program" "$@" >"$scratch/app.log" 2>&1 &
app=$!
# The window counts as shown once it is mapped and icewm has framed it.
win=$(timeout 20 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
[ -n "$win" ] || { echo "the window did not show" >&2; cat "$scratch/app.log" >&2; exit 1; }
root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
parent_of() { xwininfo -id "$1" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p'; }
wait_until "the window frame" "[ \"\$(xwininfo -id $win -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')\" != '$root' ]"

mkdir -p shots
import -window root "shots/$name.png"
echo "shots/$name.png"
[ -n "$frame" ] || exit 0
# The window manager's frame around the client window: the ancestor just below the root window.
while :; do
  parent=$(parent_of "$win")
  [ -n "$parent" ] && [ "$parent" != "$root" ] || break
  win=$parent
done
import -window "$win" "shots/$name-window.png"
echo "shots/$name-window.png"
