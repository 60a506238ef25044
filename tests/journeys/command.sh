#!/usr/bin/env bash
# A typed command runs in the active panel's directory: its output is on the user screen, which
# Ctrl-O shows (key bar over it) and Ctrl-O hides again; the file it wrote is in the panel.
. "$(dirname "$0")/lib.sh"
mkdir -p "$J_C/work"
j_start "" "$J_C/work"

j_wait_row 0 " C:\\WORK\\ "
j_type "echo journey-output-$$ > made.txt; echo journey-screen-$$"
j_wait_row 23 "C:\\WORK\\echo journey-output-$$"
j_keys Enter
# The panels come back with the new file.
j_wait_keybar
j_wait "made     txt"
grep -q "journey-output-$$" "$J_C/work/made.txt" || j_fail "the command did not run in C:\\WORK"
j_lacks "journey-screen-$$" || j_fail "the command's output shows over the panels"

j_keys C-o
j_wait "journey-screen-$$"
j_wait_keybar
j_lacks "╔════" || j_fail "the panels are still shown after Ctrl-O"
j_keys C-o
j_wait_row 0 " C:\\WORK\\ "
j_wait_gone "journey-screen-$$"
j_wait "made     txt"

# A command that runs for a while without printing shows the user screen meanwhile.
j_type "sleep 2; echo > slept.txt"
j_keys Enter
j_wait_gone "╔════" 2
j_wait_keybar
j_wait "slept    txt"

# A command that fails says so on the user screen too.
j_type "ls no-such-file-$$; echo > done.txt"
j_keys Enter
j_wait "done     txt"
j_keys C-o
j_wait "no-such-file-$$"
j_keys C-o
j_wait_row 0 " C:\\WORK\\ "

j_quit
j_pass
