#!/usr/bin/env bash
# Find-first/next of the DOS layer over a 10,000-entry directory against `ls -f` of the same
# directory, printed as a ratio. Builds the driver in build/ when needed.
# Usage: bench/find_vs_ls.sh [DIR] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$root/build/bench/dos/dos_find_bench" ]; then
  [ -f "$root/build/build.ninja" ] || cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
  cmake --build "$root/build" --target dos_find_bench >/dev/null
fi
exec "$root/build/bench/dos/dos_find_bench" "$@"
