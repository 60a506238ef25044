#!/usr/bin/env bash
# Command output as a user sees it: a command that prints a lot, typed on KL's command line in an
# 80 x 25 tmux pane, from Enter until the panels and the key bar are back; against the same
# command typed in a shell straight in an 80 x 25 pane of the same tmux, until the shell says it
# is done. Four shapes of output: `cat` of a text file of long lines (MB, 90 by default),
# `yes | head -c` (short lines, MB / 3), `seq 1 N` (5,000,000 for 90 MB) and `dd bs=1`, a program
# that writes one byte at a time (MB / 90 MB). The tmux server, and so KL and the shell, run on the
# same two processors (bench_cpus); the KL pane is looked at every ms. Samples alternate between
# KL and tmux alone; each row prints the median with min..max, and the load is printed.
# Usage: bench/output.sh [BUILD_DIR] [SAMPLES] [MB]; KL_BENCH_OUTPUT_ONLY=cat, yes, seq or dd runs one row.
set -u
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build}
build=$(realpath "$build")
samples=${2:-5}
mb=${3:-${KL_BENCH_OUTPUT_MB:-90}}
kl=$build/kl
command -v tmux >/dev/null || { echo "SKIP command output: tmux is not installed"; exit 0; }
[ -x "$kl" ] || { echo "no kl at $kl" >&2; exit 1; }

root=$(mktemp -d "${TMPDIR:-/tmp}/klout.XXXXXX")
TMUX_SOCKET=kl-bench-out-$$
. "$(dirname "$0")/../tests/tmux_driver.sh"
cleanup() {
  tm_stop
  rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root/c" "$root/home" "$root/tmp"
export LC_ALL=C.UTF-8

# Text of long lines of varying length (80 to 1,000 characters: each wraps over rows).
lines=$root/lines.txt
awk 'BEGIN { for (i = 0; i < 1000; ++i) {
  s = sprintf("%06d the quick brown fox jumps over the lazy dog;", i)
  n = 40 + (i * 377) % 920; for (j = 0; j < n; ++j) s = s substr("abcdefghij ", j % 11 + 1, 1)
  print s } }' > "$lines"
file=$root/c/big.txt
: > "$file"
target=$((mb * 1000 * 1000))
size=$(stat -c %s "$lines")
for ((i = 0; i < target / size + 1; i++)); do echo "$lines"; done | xargs cat 2>/dev/null | head -c "$target" > "$file"
sync

keybar='F1 Pomoc  F3 Prezri'
. "$(dirname "$0")/lib/samples.sh"

# The KL pane: kl in C:, waiting with its panels.
cat > "$root/kl.sh" <<SCRIPT
export TERM=tmux-256color HOME=$root/home TMPDIR=$root/tmp LC_ALL=C.UTF-8
unset KL_DRIVES XDG_RUNTIME_DIR
cd "$root/c"
exec "$kl" --drive "C=$root/c" 2> "$root/kl.err"
SCRIPT
# The shell pane: a plain sh whose prompt marks that a command has ended.
cat > "$root/sh.sh" <<SCRIPT
export TERM=tmux-256color HOME=$root/home LC_ALL=C.UTF-8 PS1='rdy> '
cd "$root/c"
exec sh
SCRIPT
start_pinned_tmux || { echo "tmux did not start" >&2; exit 1; }
tm new-session -d -s klb -x 80 -y 25 "sh $root/kl.sh" \; set -s escape-time 10 \; set -g remain-on-exit on >/dev/null ||
  { echo "tmux did not start" >&2; exit 1; }
tm new-session -d -s shb -x 80 -y 25 "sh $root/sh.sh" >/dev/null

last_row() { tm capture-pane -p -t "$1" | sed -n 25p; }
until_keybar() {
  local i
  for ((i = 0; i < 30000; i++)); do
    last_row =klb: | grep -qF "$keybar" && return 0
    sleep 0.001
  done
  return 1
}
until_keybar || { echo "kl did not show its panels" >&2; tm capture-pane -p -t =klb: >&2; cat "$root/kl.err" >&2; exit 1; }

# kl_once COMMAND: seconds from Enter until the panels are back after COMMAND.
kl_once() {
  tm send-keys -t =klb: -l "$1"
  sleep 0.2
  local begin end
  begin=$(now)
  tm send-keys -t =klb: Enter
  # The key bar goes away when the panels hand over, and comes back when they are drawn again.
  local i
  for ((i = 0; i < 200; i++)); do
    last_row =klb: | grep -qF "$keybar" || break
    sleep 0.001
  done
  until_keybar || { echo "kl did not come back after: $1" >&2; exit 1; }
  end=$(now)
  seconds_between "$begin" "$end"
}
# sh_once COMMAND: seconds from Enter until the shell's prompt follows COMMAND's output.
sh_once() {
  tm send-keys -t =shb: -l "$1; tmux -L $TMUX_SOCKET wait-for -S out-done"
  sleep 0.2
  local begin end
  begin=$(now)
  tm send-keys -t =shb: Enter
  tm wait-for out-done
  end=$(now)
  seconds_between "$begin" "$end"
}

# measure SHAPE NAME COMMAND (a shape left out by KL_BENCH_OUTPUT_ONLY is not measured)
only=${KL_BENCH_OUTPUT_ONLY:-}
measure() {
  local shape=$1 name=$2 cmd=$3 i k s
  [ -z "$only" ] || [ "$only" = "$shape" ] || return 0
  : > "$root/k"
  : > "$root/s"
  : > "$root/r"
  for ((i = 0; i < samples; i++)); do
    k=$(kl_once "$cmd")
    s=$(sh_once "$cmd")
    echo "$k" >> "$root/k"
    echo "$s" >> "$root/s"
    awk -v k="$k" -v s="$s" 'BEGIN { printf "%.4f\n", k / s }' >> "$root/r"
  done
  local km sm
  km=$(median < "$root/k")
  sm=$(median < "$root/s")
  printf '%s: KL %s s (%s); tmux alone %s s (%s)\n' "$name" \
    "$(fmt "$km")" "$(minmax < "$root/k")" "$(fmt "$sm")" "$(minmax < "$root/s")"
  echo "RESULT $name | $(fmt "$km") s ($(minmax < "$root/k")) | tmux alone | $(fmt "$sm") s ($(minmax < "$root/s")) | $(median < "$root/r" | awk '{ printf "%.2f", $1 }') ($(minmax %.2f < "$root/r"))"
}

echo "command output in an 80 x 25 tmux pane, $samples samples each, KL and tmux alone in turn,"
echo "the tmux server on processors $(bench_cpus); $(load_now) at the start"
measure cat "command output, cat of $mb MB of long lines" "cat big.txt"
# (No "|" in a row's name: it separates the fields of a RESULT line.)
# Short lines cost the writer most (the pty turns every line end into two bytes of its own), so
# these take less output for the same time.
measure yes "command output, yes cut to $((mb * 1000 * 1000 / 3)) bytes by head -c" \
  "yes | head -c $((mb * 1000 * 1000 / 3))"
measure seq "command output, seq 1 $((mb * 500000 / 9))" "seq 1 $((mb * 500000 / 9))"
bytes=$((mb * 1000 * 1000 / 90))
measure dd "command output, $bytes bytes one at a time by dd bs=1" \
  "head -c $bytes big.txt | dd bs=1 status=none"
echo "$(load_now) at the end"
