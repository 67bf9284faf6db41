#!/bin/sh
# Instruction counts (callgrind) of loading the store's inputs and of every removal pattern, with
# the benchmarks of one bench build; only the measured operation is counted.
#   bench/store_callgrind.sh BUILD_DIR loads [INPUTS]   INPUTS: store_bench --make FOLDER (made if missing)
#   bench/store_callgrind.sh BUILD_DIR edits            TIMEOUT (s, default 600) per row; JOBS (default 3)
#   bench/store_callgrind.sh BUILD_DIR saves INPUTS     saving what was loaded
# Prints "row instructions" lines; loads also the peak resident MB of a plain load.
set -eu
build=$1
what=$2
jobs=${JOBS:-3}
limit=${TIMEOUT:-600}

count() {  # BINARY ARGS...: the instructions callgrind collected, or ">LIMITs" when cut short
  out=$(timeout "$limit" valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=/dev/null "$@" 2>&1) ||
    { echo ">${limit}s"; return; }
  echo "$out" | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

case $what in
loads)
  inputs=${3:-/dev/shm/zr-store-inputs}
  [ -d "$inputs" ] || "$build/bin/store_bench" --make "$inputs"
  for f in "$inputs"/*.plist; do
    peak=$("$build/bin/store_bench" --one store load "$f" | cut -d' ' -f2)
    echo "$(basename "$f" .plist) $(count "$build/bin/store_bench" --count "$f") ${peak}MB"
  done
  ;;
saves)
  for f in "$3"/*.plist; do echo "$(basename "$f" .plist) $(count "$build/bin/store_bench" --count-save "$f")"; done
  ;;
edits)
  for row in $("$build/bin/store_edit_bench" --rows); do
    for n in 1000 10000 100000; do echo "$row/$n"; done
  done | xargs -P "$jobs" -I{} "$0" "$build" row {}
  ;;
row) echo "$3 $(count "$build/bin/store_edit_bench" --count "$3")"
  ;;
*) echo "usage: $0 BUILD_DIR loads [INPUTS] | saves INPUTS | edits" >&2; exit 2 ;;
esac
