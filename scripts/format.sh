#!/bin/sh
# Formats every C++ file of the repository with .clang-format (clang-format 14, Debian 12's).
set -eu
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format) || { echo "clang-format is missing" >&2; exit 1; }
git ls-files -z '*.cpp' '*.h' | xargs -0 "$format" -i
