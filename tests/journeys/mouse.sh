#!/usr/bin/env bash
# The mouse (SGR reports, as xterm and tmux send them): a click into the other panel makes it
# active, a click on a name moves the cursor there, a click on the top row opens the drive
# window, a click on "F3 Prezri" views the file under the cursor, a click on "F8 Zmaž" asks
# "Mazanie" and a click on its "Zrušiť" closes it with nothing deleted.
. "$(dirname "$0")/lib.sh"
[ "$J_TERM" = linux ] && j_skip "the Linux console reports no mouse, so kl asks for none"
echo one > "$J_C/a.txt"
echo two > "$J_C/b.txt"
printf 'third file\r\n' > "$J_C/c.txt"
j_start

# click COLUMN ROW: a left-button press at a 0-based cell, held for a moment as a hand does
# (the programs look at the button state when they poll), and its release.
click() {
  j_tm send-keys -t j -l $'\e[<0;'"$(( $1 + 1 ));$(( $2 + 1 ))M" || j_fail "send-keys"
  sleep 0.15
  j_tm send-keys -t j -l $'\e[<0;'"$(( $1 + 1 ));$(( $2 + 1 ))m" || j_fail "send-keys"
}
# The row (0-based) on which NAME stands in the panels.
row_of() { j_screen | grep -n -m1 -F -- "$1" | cut -d: -f1 | awk '{ print $1 - 1 }'; }
status_right() { j_row 21 | sed 's/^.*║║//'; }
right_status_has() { status_right | grep -qF -- "$1"; }

j_wait "c        txt"
crow=$(row_of "c        txt")
# Into the right panel (the first click only makes it active), then on c.txt: the right
# panel's status row follows.
click 50 "$crow"
click 50 "$crow"
j_until 20 right_status_has "c        txt" || j_fail "the clicks did not put the right panel's cursor on c.txt"
# The left panel kept its cursor on its first entry.
j_row 21 | grep -q '^║a        txt' || j_fail "the left panel's cursor moved"

# A click on the top row above the active (right) panel opens its drive window.
click 60 0
j_wait "Nastav disk"
j_keys Escape
j_wait_gone "Nastav disk"

# "F3 Prezri" on the key bar (columns 10 to 20) views c.txt.
click 14 24
j_wait "Prezeram : c.txt"
j_wait "third file"
j_keys Escape
j_wait_keybar
j_wait "c        txt"

# "F8 Zmaž" asks; its "Zrušiť" button (column 41, row 12) closes the window.
click 58 24
j_wait "Mazanie"
j_wait "Zrušiť"
zrow=$(row_of "Zrušiť")
zcol=$(j_row "$zrow" | sed 's/Zrušiť.*//' | wc -m)
click "$(( zcol ))" "$zrow"
j_wait_gone "Mazanie"
[ -f "$J_C/c.txt" ] || j_fail "c.txt was deleted"

j_quit
j_pass
