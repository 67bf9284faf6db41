#!/bin/sh
# Installs every Debian 12 package that building, running and testing Zimble Rave needs.
#   --all-window-managers  also the window managers that only tests/e2e/wm_matrix.py tries
#                          (kwin_x11, marco, metacity, awesome, fvwm), which pull in much more
set -eu
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
PKGS="build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-image0-dev
  libplist-dev libdw-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb icewm x11-apps x11-utils xdotool wmctrl imagemagick
  openbox xfwm4 fluxbox mutter i3-wm dbus-daemon trayer
  python3 fonts-dejavu-core"
if [ "${1:-}" = "--all-window-managers" ]; then
  PKGS="$PKGS kwin-x11 marco mate-settings-daemon-common metacity awesome fvwm"
fi
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update -q
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -q --no-install-recommends $missing
fi
