#!/bin/sh
# Builds Zimble Rave twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs every test in both builds; then checks that every dependency points down a layer and that
# the code is formatted.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --tests
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
python3 scripts/check-deps.py --build build
./scripts/check-format.sh
