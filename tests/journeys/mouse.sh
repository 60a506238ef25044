#!/usr/bin/env bash
# The mouse (SGR reports, as xterm and tmux send them): a click into the other panel makes it
# active, a click on a name moves the cursor there, a click on the top row opens the drive
# window, a click on "F3 Prezri" views the file under the cursor, a click on "F8 Zmaž" asks
# "Mazanie" and a click on its "Zrušiť" closes it with nothing deleted.
. "$(dirname "$0")/lib.sh"
[ "$J_TERM" = linux ] && j_skip "the Linux console reports no mouse, so kl asks for none"
# A directory too: in a root of files only the panel does not look for the remembered name.
mkdir "$J_C/dir"
echo one > "$J_C/a.txt"
echo two > "$J_C/b.txt"
printf 'third file\r\n' > "$J_C/c.txt"
j_start

# press / release COLUMN ROW: the left button at a 0-based cell. A user's click holds the
# button while the programs poll it, so a click here holds it until its effect shows:
# click COLUMN ROW COMMAND...: press, wait until COMMAND succeeds, release. A press that has no
# effect fails the journey: the programs must never lose one.
press() { j_tm send-keys -t j -l $'\e[<0;'"$(( $1 + 1 ));$(( $2 + 1 ))M" || j_fail "send-keys"; }
release() { j_tm send-keys -t j -l $'\e[<0;'"$(( $1 + 1 ));$(( $2 + 1 ))m" || j_fail "send-keys"; }
click() {
  local column=$1 row=$2
  shift 2
  press "$column" "$row"
  j_until 20 "$@" || j_fail "no effect of a click at column $column, row $row: $*"
  release "$column" "$row"
}
# The row (0-based) on which NAME stands in the panels.
row_of() { j_screen | grep -n -m1 -F -- "$1" | cut -d: -f1 | awk '{ print $1 - 1 }'; }
status_right() { j_row 21 | sed 's/^.*║║//'; }
right_status_has() { status_right | grep -qF -- "$1"; }

j_wait "c        txt"
crow=$(row_of "c        txt")
# Into the right panel, on c.txt: the first pass makes the panel active, the next passes with
# the button held move its cursor there, which the right panel's status row shows.
click 50 "$crow" right_status_has "c        txt"
# The left panel kept its cursor on its first entry.
first=$(j_row 3 | sed 's/^║\(.\{12\}\).*/\1/')
j_row 21 | grep -qF -- "║$first" || j_fail "the left panel's cursor moved"

# A click on the top row above the active (right) panel opens its drive window.
click 60 0 j_has "Nastav disk"
j_keys Escape
j_wait_gone "Nastav disk"

# "F3 Prezri" on the key bar (columns 10 to 20) views c.txt.
click 14 24 j_has "Prezeram : c.txt"
j_wait "third file"
j_keys Escape
j_wait_keybar
# The panel program started again with its cursor on the file it stood on.
j_until 20 right_status_has "c        txt" || j_fail "after the viewer the cursor left c.txt"

# "F8 Zmaž" asks; its "Zrušiť" button (column 41, row 12) closes the window.
click 58 24 j_has "Zrušiť"
j_wait "Mazanie"
zrow=$(row_of "Zrušiť")
zcol=$(j_row "$zrow" | sed 's/Zrušiť.*//' | wc -m)
click "$zcol" "$zrow" j_lacks "Mazanie"
[ -f "$J_C/c.txt" ] || j_fail "c.txt was deleted"

j_quit
j_pass
