#!/usr/bin/env bash
# A short run of the path and name fuzz target, for CI: builds it with clang and libFuzzer in
# build-fuzz/ (unless given a built binary) and runs it for at most 60 seconds.
# Usage: tests/dos/fuzz_short.sh [seconds] [fuzz_paths binary]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-50}
[ "$seconds" -gt 60 ] && seconds=60
fuzzer=${2:-}
if [ -z "$fuzzer" ]; then
  if [ ! -f "$root/build-fuzz/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DKL_FUZZ=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  if ! out=$(cmake --build "$root/build-fuzz" -j "$(nproc 2>/dev/null || echo 2)" --target fuzz_paths 2>&1); then
    echo "$out"
    exit 1
  fi
  fuzzer="$root/build-fuzz/fuzz/fuzz_paths"
fi
corpus=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$corpus" "$log"' EXIT
# Seeds: paths and names of the kinds the programs meet.
printf 'D:\\WORK\\SUB\\..\\..\\..\\A.TXT' >"$corpus/dots"
printf 'readme.txt\nREADME.TXT\nx;rm -rf\na b.txt\n.bashrc' >"$corpus/names"
printf '..\\..\\UP\\UP\\*.*' >"$corpus/links"
printf 'D:\\LONGNA~1\\\\\\*.?X?' >"$corpus/alias"
printf '+LONGNA~1.TXT\n*long name one.txt\n*long name two.txt\n-LONGNA~1.TXT\n#DIR\n>LONGNA~2.TXT>DIR\\X.TXT' >"$corpus/changes"
# A failure keeps its input (crash-* in the current directory) and shows what broke.
if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" >"$log" 2>&1; then
  grep -a -m1 'fuzz_paths:' "$log" || true
  tail -n 20 "$log"
  exit 1
fi
tail -n 1 "$log"
