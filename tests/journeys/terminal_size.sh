#!/usr/bin/env bash
# Terminal sizes: an 80 x 24 pane (the default of many terminals) shows the whole page with 24
# rows, and what kl said while setting up (a drive left out) stays on its user screen; keys typed
# while the pane is too small act only once the page shows again; --rows auto in an 80 x 40 pane
# uses its 40 rows and Alt-F9 still switches to 50 lines (as many as fit) and back; a pane resized
# while KL runs gets the panels at its new height; Alt-F9 in 25 rows and 50 lines in a pane
# shrunk to 25 rows never shut the user out: F10 quits; a command running while the pane shrinks
# follows it.
. "$(dirname "$0")/lib.sh"
for i in $(seq 1 30); do echo "$i" > "$J_C/f$i.txt"; done
echo gone > "$J_C/aaa.txt"
J_KL_ARGS=(--drive "D=$J_ROOT/none")
j_start 24
# What kl said while setting up stays on the user screen, also when the page takes 24 rows.
j_keys C-o
j_wait "kl: drive D: $J_ROOT/none does not exist; starting without it"
j_keys C-o
j_wait_row 0 "╔ C:\\ "

j_row_has 21 "╚══════" || j_fail "the panels' bottom border is not on row 21 of 24"
j_row_has 22 "C:\\" || j_fail "the command line is not on row 22 of 24"
j_keys F5
j_wait "Kopírovanie"
j_has "Kopírovať" || j_fail "the copy window lacks its button"
j_keys Escape
j_wait_gone "Kopírovanie"
j_keys F10
j_wait "Chceš naozaj ukončiť Kvadrolumenator ?"
j_keys Escape
j_wait_gone "Ukončenie programu"

# Too small: the notice shows, and F8 Enter typed behind it waits for the page. Fewer than 20 rows
# need 20 (from there on the page takes the terminal's height); 79 columns of 40 rows need 80 x 25
# in 25 lines, 80 x 40 in 50 lines. Alt-F9 passes the notice (it may make the page fit): once the
# notice asks for 40 rows, kl has read the keys typed before it, and they must not have acted.
# Alt-F9 again, and the page that fits shows them act.
j_tm set -g window-size manual \; resize-window -t j -x 30 -y 10 >/dev/null
j_wait "príliš malé"
j_wait "aspoň 80 × 20"
j_tm resize-window -t j -x 79 -y 40 >/dev/null
j_wait "aspoň 80 × 25 znakov"
j_keys F8 Enter M-F9
j_wait "80 × 40"
[ -e "$J_C/aaa.txt" ] || j_fail "a key behind the too-small notice deleted a file"
j_keys M-F9
j_wait "aspoň 80 × 25 znakov"
j_tm resize-window -t j -x 80 -y 24 >/dev/null
j_until 20 test ! -e "$J_C/aaa.txt" || j_fail "F8 Enter did not act once the page showed again"
# The delete has ended once its window is gone and the listing is read again; a key sent while it
# still runs is the delete's to take.
j_wait_gone "Mazanie"
j_wait_gone "aaa      txt"
j_wait_keybar 24
j_quit

# --rows auto: all 40 rows of the pane; Alt-F9 gives 40 of 50 lines here, and back.
J_ROOT_STATUS=$J_ROOT/status
rm -f "$J_ROOT_STATUS"
j_tm kill-server >/dev/null 2>&1
J_KL_ARGS=(--rows auto)
J_PAGE_ROWS=40
j_start 40
j_row_has 37 "╚══════" || j_fail "the panels do not reach row 37 of 40"
j_keys M-F9
j_wait_row 39 "$J_KEYBAR"
j_keys M-F9
j_wait_row 39 "$J_KEYBAR"
j_quit

# Resized while running: 25 rows, then 24, then 40; the panels follow each time (25 rows at most
# without --rows auto, as at the start).
rm -f "$J_ROOT_STATUS"
J_KL_ARGS=()
J_PAGE_ROWS=""
j_start 25
j_tm set -g window-size manual \; resize-window -t j -x 80 -y 24 >/dev/null
j_wait_row 23 "$J_KEYBAR"
j_row_has 21 "╚══════" || j_fail "the panels do not end on row 21 of 24 after the resize"
j_tm resize-window -t j -x 80 -y 40 >/dev/null
j_wait_row 24 "$J_KEYBAR"
j_lacks "príliš malé" || j_fail "the too-small notice shows"
# 50 lines in a 50-row pane, shrunk to 25 rows: the page follows; Alt-F9 there and F10 work.
j_tm resize-window -t j -x 80 -y 50 >/dev/null
j_keys M-F9
j_wait_row 49 "$J_KEYBAR"
j_tm resize-window -t j -x 80 -y 25 >/dev/null
j_wait_row 24 "$J_KEYBAR"
j_keys M-F9
j_wait_row 24 "$J_KEYBAR"
# A command that runs while the pane shrinks to 24 rows: its output stays in view, it is told the
# new size and it takes the keys typed then, instead of a too-small notice holding them.
j_type 'echo waiting; until [ "$(stty size)" = "24 80" ]; do sleep 0.05; done; echo told; read a; echo "got $a"; read a'
j_keys Enter
j_wait "waiting"
j_tm resize-window -t j -x 80 -y 24 >/dev/null
j_wait "told"
j_lacks "príliš malé" || j_fail "the too-small notice shows while a command runs"
j_type 'yes'
j_keys Enter
j_wait "got yes"
j_has "waiting" || j_fail "the command's output went out of view"
j_keys Enter
j_wait_row 23 "$J_KEYBAR"
j_quit
# --rows auto follows up to the pane's height.
rm -f "$J_ROOT_STATUS"
J_KL_ARGS=(--rows auto)
j_start 25
j_tm set -g window-size manual \; resize-window -t j -x 80 -y 24 >/dev/null
j_wait_row 23 "$J_KEYBAR"
j_tm resize-window -t j -x 80 -y 40 >/dev/null
j_wait_row 39 "$J_KEYBAR"
j_row_has 37 "╚══════" || j_fail "the panels do not end on row 37 of 40 after the resize"
j_quit
j_pass
