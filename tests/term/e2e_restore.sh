#!/usr/bin/env bash
# Terminal-restore test: KEYECHO owns the terminal of a shell in a tmux pane and is ended by a
# signal, a crash or an uncaught exception; afterwards the shell's terminal must be exactly as
# before (the same stty settings, echo on), the normal screen back and every mode KEYECHO
# switched on (mouse reports, keypad and cursor modes) off again.
# Usage: e2e_restore.sh PATH/TO/KEYECHO
source "$(dirname "$0")/e2e_lib.sh"
keyecho=$1
work=$(mktemp -d)
trap 'cleanup; rm -rf "$work"' EXIT

start_server
# dash, because bash puts the terminal settings back itself when a job dies of a signal.
shell=dash
command -v dash >/dev/null || shell=bash
tm respawn-pane -k -t t "env PS1='$ ' HOME='$work' ENV= $shell -i"
wait_for '^\$'

# prompt_ready: the shell waits at its prompt with nothing typed (the last text row is "$"):
# a command typed before that would be echoed ahead of the prompt and its output land after it.
prompt_ready() { [ "$(screen_text | sed '/^ *$/d' | tail -n 1)" = '$' ]; }
wait_prompt() {
  local deadline=$(( $(date +%s) + 10 ))
  until prompt_ready; do
    [ "$(date +%s)" -ge "$deadline" ] && { echo "FAIL: no prompt"; screen_text; return 1; }
    sleep 0.02
  done
}

failures=0
run=0
# check HOW: HOW is a signal name (sent to KEYECHO) or an argument that makes it end badly.
check() {
  local how=$1 arg="" marker before=$failures
  run=$((run + 1))
  marker="done-$run"
  case $how in TERM|HUP|INT|QUIT) ;; *) arg=$how ;; esac
  wait_prompt || { failures=$((failures + 1)); return; }
  tm send-keys -t t "clear; stty -g > $work/before; $keyecho $arg" Enter
  wait_for 'KEY #0000' 10 || { failures=$((failures + 1)); return; }
  if [ -z "$arg" ]; then
    pid=$(screen_text | sed -n 's/.*PID \([0-9][0-9]*\).*/\1/p' | head -n1)
    kill -s "$how" "$pid"
  else
    tm send-keys -t t x
  fi
  # The next command line only once the shell has the terminal again (a shell drops the rest of a
  # command list whose program died of SIGINT).
  local deadline=$(( $(date +%s) + 10 ))
  while [ "$(tm display -p -t t '#{pane_current_command}')" != "$shell" ]; do
    if [ "$(date +%s)" -ge "$deadline" ]; then echo "FAIL $how: the program did not end"; failures=$((failures + 1)); return; fi
    sleep 0.02
  done
  wait_prompt || { failures=$((failures + 1)); return; }
  tm send-keys -t t "stty -g > $work/after; cmp -s $work/before $work/after && echo same-stty-$run || echo other-stty-$run" Enter
  # The answer at the start of a line: the typed command line holds both words too.
  if ! wait_for "^(same|other)-stty-$run" 10; then failures=$((failures + 1)); return; fi
  if ! screen_text | grep -q "^same-stty-$run"; then
    echo "FAIL $how: stty settings differ after the program ended"
    failures=$((failures + 1))
  fi
  local flags
  flags=$(tm display -p -t t '#{alternate_on}#{keypad_flag}#{keypad_cursor_flag}#{mouse_standard_flag}#{mouse_button_flag}#{mouse_any_flag}#{mouse_sgr_flag}#{cursor_flag}')
  if [ "$flags" != "00000001" ]; then
    echo "FAIL $how: terminal modes not restored (alternate, keypad, cursor keys, mouse x4, cursor shown = $flags)"
    failures=$((failures + 1))
  fi
  # The shell answers and echoes what is typed.
  wait_prompt || { failures=$((failures + 1)); return; }
  tm send-keys -t t "echo answer-\$((6*7))-$run" Enter
  # Typed before the shell printed its prompt, the line is echoed early and the answer follows
  # the prompt on its row.
  if ! wait_for "^(\\$ )?answer-42-$run" 10; then failures=$((failures + 1)); return; fi
  if ! screen_text | grep -q "echo answer-"; then
    echo "FAIL $how: typed text is not echoed"
    failures=$((failures + 1))
  fi
  [ "$failures" -eq "$before" ] && echo "ok $how"
}

# Stopped (SIGTSTP) and continued with the shell's fg: the terminal is the shell's while the
# program is stopped, and the program takes it back and repaints when it continues.
check_stop() {
  local before=$failures pid flags
  run=$((run + 1))
  tm send-keys -t t "clear; $keyecho" Enter
  wait_for 'KEY #0000' 10 || { failures=$((failures + 1)); return; }
  pid=$(screen_text | sed -n 's/.*PID \([0-9][0-9]*\).*/\1/p' | head -n1)
  kill -s TSTP "$pid"
  local deadline=$(( $(date +%s) + 10 ))
  while [ "$(tm display -p -t t '#{pane_current_command}')" != "$shell" ]; do
    if [ "$(date +%s)" -ge "$deadline" ]; then echo "FAIL TSTP: the shell did not get the terminal"; failures=$((failures + 1)); return; fi
    sleep 0.02
  done
  # What the shell prints next comes after the program's last bytes: tmux has seen those then.
  tm send-keys -t t "echo stopped-$run" Enter
  wait_for "^stopped-$run" 10 || { failures=$((failures + 1)); return; }
  flags=$(tm display -p -t t '#{alternate_on}#{keypad_flag}#{mouse_any_flag}#{mouse_sgr_flag}')
  [ "$flags" = "0000" ] || { echo "FAIL TSTP: modes left on while stopped ($flags)"; failures=$((failures + 1)); }
  tm send-keys -t t "clear; fg" Enter
  wait_for 'KEY #0000' 10 || { echo "FAIL TSTP: no repaint after fg"; failures=$((failures + 1)); return; }
  tm send-keys -t t F2
  wait_for 'KEY #0001 3C00' 10 || { echo "FAIL TSTP: no keys after fg"; failures=$((failures + 1)); }
  flags=$(tm display -p -t t '#{alternate_on}#{mouse_any_flag}#{mouse_sgr_flag}')
  [ "$flags" = "111" ] || { echo "FAIL TSTP: modes not back after fg ($flags)"; failures=$((failures + 1)); }
  kill -s TERM "$pid"
  deadline=$(( $(date +%s) + 10 ))
  while [ "$(tm display -p -t t '#{pane_current_command}')" != "$shell" ]; do
    [ "$(date +%s)" -ge "$deadline" ] && { failures=$((failures + 1)); return; }
    sleep 0.02
  done
  [ "$failures" -eq "$before" ] && echo "ok TSTP"
}

for how in ${KL_RESTORE_CASES:-TERM HUP INT QUIT segv throw terminate}; do check "$how"; done
[ -z "${KL_RESTORE_CASES:-}" ] && check_stop

if [ "$failures" -ne 0 ]; then
  echo "$failures restore checks failed"
  exit 1
fi
echo "the terminal came back after every ending"
