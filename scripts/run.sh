#!/bin/sh
# Installs what Zimble Rave needs, builds it and starts it on your desktop.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZR_BUILD_TESTS=OFF -DZR_BUILD_BENCH=OFF
cmake --build build-app -j "$(nproc 2>/dev/null || echo 2)"
exec build-app/src/zimble-rave
