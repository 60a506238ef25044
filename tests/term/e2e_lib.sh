# Shared helpers of the tmux end-to-end scripts: a private tmux server, waiting for screen text
# with a generous timeout, and clean-up. Sourced, not run.
set -euo pipefail

KL_TMUX_SOCKET="kl-test-$$"
tm() { tmux -L "$KL_TMUX_SOCKET" -f /dev/null "$@"; }

cleanup() { tm kill-server >/dev/null 2>&1 || true; }
trap cleanup EXIT

# Starts the server with one idle pane of 100 x 30 and the settings KL recommends.
start_server() {
  tm new-session -d -s t -x 100 -y 30 "sleep 100000"
  tm set -s escape-time 10
  tm set -s extended-keys on
  if infocmp tmux-256color >/dev/null 2>&1; then tm set -g default-terminal tmux-256color; fi
}

screen_text() { tm capture-pane -p -t t; }

# wait_for REGEX [SECONDS]: until the pane shows a line matching REGEX.
wait_for() {
  local regex=$1 limit=${2:-10} deadline
  deadline=$(( $(date +%s) + limit ))
  while ! screen_text | grep -Eq -- "$regex"; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      echo "timed out waiting for /$regex/; the pane shows:" >&2
      screen_text >&2
      return 1
    fi
    sleep 0.02
  done
}
