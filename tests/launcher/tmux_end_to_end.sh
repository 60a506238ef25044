#!/usr/bin/env bash
# kl in a real terminal (a tmux pane of 80 x 25 on a private server), with the hand-off test
# program as its panel program: a full-screen host command (vi) runs inside the page and gets
# the keys, a command's output shows on the page, a child killed with SIGKILL leaves kl running,
# and the terminal settings are the same after kl as before it.
# Usage: tmux_end_to_end.sh KL_BINARY HANDOFF_PROGRAM
set -u
kl=$1
handoff=$2
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed (tools/setup-deps installs it)"; exit 1; }
command -v vi >/dev/null || { echo "FAIL: vi is not installed (tools/setup-deps installs vim-tiny)"; exit 1; }

. "$(dirname "$0")/../tmux_driver.sh"

dir=$(mktemp -d)
cleanup() {
  tm_stop
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/home" "$dir/work" "$dir/tmp" "$dir/userhome"
ln -s "$handoff" "$dir/home/KLPANEL.EXE"

fail() {
  echo "FAIL: $*"
  echo "--- pane:"
  pane_text
  echo "--- starts:"
  cat "$dir/log" 2>/dev/null
  exit 1
}
starts() { [ -f "$dir/log" ] && [ "$(grep -c '^start ' "$dir/log")" -ge "$1" ]; }

# run.sh NAME: kl with home directory $dir/NAME; terminal settings before and after, exit status.
cat > "$dir/run.sh" <<SCRIPT
cd "$dir/work"
stty -g > "$dir/\$1.before"
"$kl" --home "$dir/\$1"
echo \$? > "$dir/\$1.status"
stty -g > "$dir/\$1.after"
exec sleep 600
SCRIPT

tm new-session -d -s t -x 80 -y 25 \
  "env HOME=$dir/userhome KL_TEST_LOG=$dir/log TMPDIR=$dir/tmp sh $dir/run.sh home" \; \
  set -s escape-time 10 || fail "tmux did not start"

wait_for 20 starts 1 || fail "kl did not start its program"

# A full-screen host command in the page: the keys reach it, it draws in the pane.
tm send-keys -t t "vi notes.txt" Enter
wait_for 20 pane_has '^~' || fail "vi did not show"
tm send-keys -t t i "hello from vi"
wait_for 20 pane_has 'hello from vi' || fail "typed text did not show in vi"
wait_for 20 cursor_at 13 0 || fail "the cursor is not after the typed text"
# Esc ends the insertion, which puts the cursor back on the last character; only then does
# vi read ":" as a command and not as the end of an Esc sequence.
tm send-keys -t t Escape
wait_for 20 cursor_at 12 0 || fail "vi did not leave the insertion after Esc"
tm send-keys -t t ":wq" Enter
wait_for 20 starts 2 || fail "the program did not start again after vi"
grep -q 'hello from vi' "$dir/work/notes.txt" || fail "vi did not write the file"

# A command's output is on the page the program shows.
tm send-keys -t t "cat notes.txt" Enter
wait_for 20 starts 3 || fail "no restart after cat"
wait_for 20 pane_has '^hello from vi' || fail "cat's output is not on the page"

# A child killed with SIGKILL: kl goes on and starts the program again.
# The exact command line of this run's own sleep, so parallel runs never touch each other's.
sleeper="sleep 4242.$$"
tm send-keys -t t "$sleeper" Enter
wait_for 20 pgrep -x -f "$sleeper" >/dev/null || fail "sleep did not start"
pkill -KILL -x -f "$sleeper"
wait_for 20 starts 4 || fail "kl did not go on after the child was killed"

tm send-keys -t t "@quit" Enter
wait_for 20 test -s "$dir/home.after" || fail "kl did not end"
[ "$(cat "$dir/home.status")" = 0 ] || fail "kl ended with $(cat "$dir/home.status")"
cmp -s "$dir/home.before" "$dir/home.after" || fail "terminal settings differ after kl"
[ -z "$(ls -A "$dir/tmp")" ] || fail "the private TEMP was left behind"

# SIGTERM to kl: the terminal is put back and TEMP removed all the same.
mkdir -p "$dir/home2"
ln -s "$handoff" "$dir/home2/KLPANEL.EXE"
tm new-window -t t \
  "env HOME=$dir/userhome KL_TEST_LOG=$dir/log TMPDIR=$dir/tmp sh $dir/run.sh home2"
wait_for 20 starts 5 || fail "the second kl did not start its program"
pkill -TERM -f -- "--home $dir/home2" || fail "no kl to signal"
wait_for 20 test -s "$dir/home2.after" || fail "kl did not end on SIGTERM"
[ "$(cat "$dir/home2.status")" = 143 ] || fail "kl ended with $(cat "$dir/home2.status") on SIGTERM"
cmp -s "$dir/home2.before" "$dir/home2.after" || fail "terminal settings differ after SIGTERM"
[ -z "$(ls -A "$dir/tmp")" ] || fail "the private TEMP was left behind after SIGTERM"
echo "ok"
