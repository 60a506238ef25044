# The tmux driver of the end-to-end tests (tests/journeys, tests/launcher, tests/commandline):
# a private tmux server (`tmux -L SOCKET -f /dev/null`, so no user configuration takes part),
# the pane's text, and waits that poll for a state change the test caused. Sourced, not run.
#   TMUX_SOCKET  the server's socket name (default kl-test-PID); change it for a new server
#   TMUX_TARGET  the pane the helpers read and send to (default t)
#   TMUX_POLL    seconds between two looks of wait_for (default 0.05; benchmarks look more often)
TMUX_SOCKET=${TMUX_SOCKET:-kl-test-$$}
TMUX_TARGET=${TMUX_TARGET:-t}
TMUX_POLL=${TMUX_POLL:-0.05}

tm() { tmux -L "$TMUX_SOCKET" -f /dev/null "$@"; }
# tm_stop: ends the current server (and does not wait for it: start the next on a new socket).
tm_stop() { tm kill-server >/dev/null 2>&1; }

# The pane's text, one line a row.
pane_text() { tm capture-pane -p -t "$TMUX_TARGET" 2>/dev/null; }
# pane_has REGEX / pane_lacks REGEX: a line of the pane matches (basic regex, as grep).
pane_has() { pane_text | grep -q -- "$1"; }
pane_lacks() { ! pane_has "$1"; }
# pane_has_text TEXT / pane_lacks_text TEXT: the text stands somewhere on the pane, as it is.
pane_has_text() { pane_text | grep -qF -- "$1"; }
pane_lacks_text() { ! pane_has_text "$1"; }
# cursor_at COLUMN ROW: the pane's cursor stands there (0-based).
cursor_at() { [ "$(tm display -p -t "$TMUX_TARGET" '#{cursor_x} #{cursor_y}')" = "$1 $2" ]; }

# wait_for SECONDS COMMAND...: runs COMMAND every TMUX_POLL seconds until it succeeds; false after
# SECONDS.
wait_for() {
  local limit i
  limit=$(awk -v s="$1" -v p="$TMUX_POLL" 'BEGIN { printf "%d", s / p }')
  shift
  for ((i = 0; i < limit; i++)); do
    "$@" && return 0
    sleep "$TMUX_POLL"
  done
  return 1
}
