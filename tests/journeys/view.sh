#!/usr/bin/env bash
# F3 on a file: the viewer shows it under its header ("Prezeram : name    Dlzka : size"),
# Down scrolls one row at a time, Up back, the percentage grows; Esc returns to the panels.
. "$(dirname "$0")/lib.sh"
for i in $(seq -w 1 100); do printf 'line %s of the journey\r\n' "$i"; done > "$J_C/lines.txt"
size=$(stat -c %s "$J_C/lines.txt")
j_start

j_wait_row 3 "║lines    txt│"
j_keys F3
j_wait "Prezeram : "
j_wait "Dlzka : $size"
j_wait "line 001 of the journey"
first=$(j_screen | grep -n "line 001 of the journey" | cut -d: -f1)
j_keys Down Down Down
j_until 20 j_row_has "$(( first - 1 ))" "line 004 of the journey" || j_fail "Down did not scroll by rows"
j_lacks "line 001 of the journey" || j_fail "line 1 still shown after scrolling"
j_keys Up
j_until 20 j_row_has "$(( first - 1 ))" "line 003 of the journey" || j_fail "Up did not scroll back"
for _ in $(seq 1 120); do j_keys Down; done
j_wait "line 100 of the journey"
j_wait "100%"

j_keys Escape
j_wait_keybar
j_wait_row 3 "║lines    txt│"
j_lacks "Prezeram" || j_fail "the viewer's header stayed"
j_quit
j_pass
