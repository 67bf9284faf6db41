#!/bin/sh
# Installs what Zimble Rave needs, builds it and starts it on your desktop.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
exec build/src/zimble-rave
