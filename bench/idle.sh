#!/bin/sh
# Measures the program's CPU time, wake-ups and resident memory on a private Xvfb + icewm
# desktop: idle, under title changes and under windows coming and going (see idle.py).
# Usage: bench/idle.sh [seconds per period]   (default 60; uses the optimised build in build-release/)
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j 4 --target zimble-rave zr-testclient
exec python3 bench/idle.py "$PWD/build-release/src/zimble-rave" --testclient "$PWD/build-release/bench/zr-testclient" \
  --seconds "${1:-60}"
