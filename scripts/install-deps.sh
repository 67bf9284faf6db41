#!/bin/sh
# Installs the Debian 12 packages Zimble Rave needs.
#   install-deps.sh            what building and running it need (scripts/run.sh)
#   install-deps.sh --tests    and what the tests add: test libraries, a private X server with
#                              window managers, a tray and X tools, clang and clang-format
#   install-deps.sh --bench    and Google Benchmark and valgrind, for the benchmarks (bench/)
#   install-deps.sh --all-window-managers
#                              the tests' packages and the window managers that only
#                              tests/e2e/wm_matrix.py tries (kwin_x11, marco, metacity, awesome,
#                              fvwm), which pull in much more
set -eu
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
PKGS="build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-image0-dev
  libplist-dev libdw-dev fonts-dejavu-core"
TEST_PKGS="libgtest-dev libgmock-dev googletest
  xvfb icewm x11-apps x11-utils xdotool wmctrl imagemagick
  openbox xfwm4 fluxbox mutter i3-wm dbus-daemon trayer python3 clang clang-format
  libxml2-utils libplist-utils"
BENCH_PKGS="libbenchmark-dev valgrind"
ALL_WM_PKGS="kwin-x11 marco mate-settings-daemon-common metacity awesome fvwm"
tests="" extra=""
for arg in "$@"; do
  case $arg in
    --tests) tests=yes ;;
    --bench) extra="$extra $BENCH_PKGS" ;;
    --all-window-managers) tests=yes extra="$extra $ALL_WM_PKGS" ;;
    *) echo "usage: $0 [--tests] [--bench] [--all-window-managers]" >&2; exit 2 ;;
  esac
done
[ -z "$tests" ] || PKGS="$PKGS $TEST_PKGS"
PKGS="$PKGS$extra"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update -q
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -q --no-install-recommends $missing
fi
