#!/usr/bin/env bash
# Into a tree and back: Enter on directories goes down level by level, the path shows on the
# panel's top border and as the prompt, Enter on ".." goes up with the cursor on the directory
# left; the other panel stays where it was. Quits with F10.
. "$(dirname "$0")/lib.sh"
mkdir -p "$J_C/work/sub/deep"
echo leaf > "$J_C/work/sub/deep/leaf.txt"
j_start

j_wait_row 3 "║WORK        │"
j_keys Enter
j_wait_row 0 " C:\\WORK\\ "
j_wait_row 23 "C:\\WORK\\"
j_wait_row 3 "║..          │"
j_wait_row 4 "║SUB         │"
j_keys Down Enter
j_wait_row 0 " C:\\WORK\\SUB\\ "
j_keys Down Enter
j_wait_row 0 " C:\\WORK\\SUB\\DEEP\\ "
j_wait_row 4 "║leaf     txt│"
# The passive panel still shows the root.
j_row_has 0 "╗╔ C:\\ " || j_fail "the other panel left C:\\"

# Back up: the cursor lands on the directory just left (its name on the status row).
j_keys Home Enter
j_wait_row 0 " C:\\WORK\\SUB\\ "
j_wait_row_re 21 "^║DEEP +ADRESÁR"
j_keys Home Enter
j_wait_row 0 " C:\\WORK\\ "
j_wait_row_re 21 "^║SUB +ADRESÁR"
j_keys Home Enter
j_wait_row 0 "╔ C:\\ ═"
j_wait_row_re 21 "^║WORK +ADRESÁR"

j_quit
j_pass
