#!/bin/sh
# Measures the program's idle CPU and resident memory on a private Xvfb + icewm desktop.
# Usage: bench/idle.sh [seconds]   (default 60; uses the optimised build in build-release/)
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BUILD_TESTS=OFF -DZR_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j 4 --target zimble-rave
exec python3 bench/idle.py "$PWD/build-release/src/zimble-rave" --seconds "${1:-60}"
