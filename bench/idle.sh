#!/bin/sh
# Measures the program's CPU time, wake-ups and resident memory on a private Xvfb + icewm
# desktop: idle, under title changes and under windows coming and going (see idle.py).
# Usage: bench/idle.sh [seconds per period]   (default 60; uses the optimised build in build-bench/)
set -eu
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench -j 4 --target zimble-rave zr-testclient
exec python3 bench/idle.py "$PWD/build-bench/bin/zimble-rave" --testclient "$PWD/build-bench/bin/zr-testclient" \
  --seconds "${1:-60}"
