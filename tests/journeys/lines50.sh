#!/usr/bin/env bash
# Alt-F9 in a 50-row pane: the panels grow to 50 lines (frame bottom on row 48, key bar on row
# 50) with all entries of a long directory in view, and Alt-F9 again brings back 25 lines.
. "$(dirname "$0")/lib.sh"
for i in $(seq -w 1 60); do echo "$i" > "$J_C/f$i.txt"; done
j_start 50

j_wait_row 24 "$J_KEYBAR"
j_wait_row 22 "╚══════"
# By name, so the columns can be checked whatever order the file system lists them in.
j_keys S-F1
j_wait "Typ usporiadania"
j_keys m
j_wait_gone "Typ usporiadania"
j_wait_row 3 "║f01      txt│f18      txt│f35      txt║"
j_keys M-F9
j_wait_row 49 "$J_KEYBAR"
j_wait_row 47 "╚══════════════════════════════════════╝╚"
j_wait_row 45 "╠════════════╧"
# 42 entry rows per column now; the cursor still works in the new size.
j_row_has 3 "║f01      txt│f43      txt│" || j_fail "50-line columns do not hold 42 entries"
j_keys End
j_wait_row_re 46 "^║f60      txt"
j_keys M-F9
j_wait_row 24 "$J_KEYBAR"
j_wait_row 22 "╚══════"
j_row_has 3 "║f01      txt│f18      txt│f35      txt║" || j_fail "25-line columns wrong after Alt-F9"

j_quit
j_pass
