#!/bin/sh
# Installs what Zimble Rave needs, builds it and starts it on your desktop.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)"
exec build-app/bin/zimble-rave
