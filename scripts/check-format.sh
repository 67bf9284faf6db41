#!/bin/sh
# Fails, naming the files, when a C++ file is not formatted as .clang-format says
# (scripts/format.sh formats them).
set -eu
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format) || { echo "clang-format is missing" >&2; exit 1; }
bad=""
for f in $(git ls-files '*.cpp' '*.h'); do
  "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || bad="$bad $f"
done
if [ -n "$bad" ]; then
  echo "not formatted (run scripts/format.sh):" >&2
  for f in $bad; do echo "  $f" >&2; done
  exit 1
fi
echo "check-format: every C++ file is formatted"
