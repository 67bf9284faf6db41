#!/bin/sh
# Measures the program's idle CPU and resident memory on a private Xvfb + icewm desktop.
# Usage: bench/idle.sh [seconds]   (default 60; uses the release build in build-app/)
set -eu
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j 4 --target zimble-rave
exec python3 bench/idle.py "$PWD/build-app/bin/zimble-rave" --seconds "${1:-60}"
