#!/usr/bin/env bash
# kl with the real panel program in a real terminal (a tmux pane of 80 x 25 on a private
# server): a typed command runs, Ctrl-O shows its output under the echoed command line, Ctrl-O
# brings the panels back, Alt-F5 shows the system information until a key, and F10 with its
# confirmation ends kl with status 0.
# Usage: tmux_end_to_end.sh KL_BINARY HOME_DIR
set -u
kl=$1
home=$2
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed (tools/setup-deps installs it)"; exit 1; }

. "$(dirname "$0")/../tmux_driver.sh"

dir=$(mktemp -d)
cleanup() {
  tm_stop
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/work" "$dir/tmp" "$dir/userhome"
touch "$dir/work/subor.txt"

fail() {
  echo "FAIL: $*"
  echo "--- pane:"
  pane_text
  exit 1
}

cat > "$dir/run.sh" <<SCRIPT
cd "$dir/work"
"$kl" --home "$home"
echo \$? > "$dir/status"
exec sleep 600
SCRIPT

tm new-session -d -s t -x 80 -y 25 \
  "env LANG=C.UTF-8 HOME=$dir/userhome TMPDIR=$dir/tmp sh $dir/run.sh" \; \
  set -s escape-time 10 || fail "tmux did not start"

# The panels: the key bar and the file of the work directory.
wait_for 20 pane_has 'F3 Prezri' || fail "the panels did not show"
wait_for 20 pane_has 'subor' || fail "the work directory is not in the panel"

mark="znacka-$$"
tm send-keys -t t -l "echo $mark"
wait_for 20 pane_has "echo $mark\$" || fail "the typed command is not on the command line"
tm send-keys -t t Enter
# The panels are back after the command, with the command line empty again; its output is on
# the user screen behind them. (The key bar and the file were on the page before the command
# too: only the emptied command line shows that the command has run and the panels are back.)
panels_back() { pane_has 'subor' && pane_has 'F3 Prezri' && pane_lacks "echo $mark"; }
wait_for 20 panels_back || fail "the panels did not come back with an empty command line"
tm send-keys -t t C-o
wait_for 20 pane_has "^$mark\$" || fail "Ctrl-O does not show the command's output"
pane_text | grep -B1 -- "^$mark\$" | head -n 1 | grep -q "echo $mark\$" \
  || fail "the echoed command line is not above the output"
tm send-keys -t t C-o
wait_for 20 pane_has 'subor' || fail "Ctrl-O does not bring the panels back"
wait_for 20 pane_lacks "^$mark\$" || fail "the user screen is still shown"

# Alt-F5: the system information, then any key back to the panels.
tm send-keys -t t M-F5
wait_for 20 pane_has 'Stlač ľubovoľný kláves' || fail "Alt-F5 shows no system information"
pane_has 'Procesor' || fail "the system information has no processor line"
tm send-keys -t t x
wait_for 20 pane_has 'subor' || fail "a key after the system information does not bring the panels back"

tm send-keys -t t F10
wait_for 20 pane_has 'Chceš naozaj ukončiť' || fail "F10 asks nothing"
tm send-keys -t t Enter
wait_for 20 test -f "$dir/status" || fail "kl did not end after F10"
[ "$(cat "$dir/status")" = 0 ] || fail "kl ended with status $(cat "$dir/status")"
echo "PASS"
