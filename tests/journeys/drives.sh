#!/usr/bin/env bash
# Drives: D: from --drive with a label, E: from KL_DRIVES; Alt-F1 / Alt-F2 and a letter put a
# panel on a drive, F5 copies from one drive to the other, the information panel shows the
# drive's label, and "C:" typed on the command line brings the active panel back to C:.
. "$(dirname "$0")/lib.sh"
mkdir -p "$J_ROOT/d" "$J_ROOT/e"
echo data > "$J_ROOT/d/data.txt"
echo archive > "$J_ROOT/e/old.zip"
echo c > "$J_C/c.txt"
J_KL_ARGS=(--drive "D=$J_ROOT/d:DATA")
J_KL_DRIVES="E=$J_ROOT/e:ARCHIV"
j_start

j_keys M-F1
j_wait "Nastav disk"
j_keys d
j_wait_row 0 "╔ D:\\ ═"
j_wait_row 3 "║data     txt│"

j_keys Tab M-F2
j_wait "Nastav disk"
j_keys e
j_wait_row 0 "╗╔ E:\\ ═"
j_wait "old      zip"

# From E: to D:.
j_keys F5
j_wait "Kopírujem \"old.zip\" do :"
j_wait "D:\\"
j_keys Enter
j_wait_left "old      zip│"
cmp -s "$J_ROOT/e/old.zip" "$J_ROOT/d/old.zip" || j_fail "old.zip did not reach D:"

# The information panel (on the other side) describes the active panel's drive and label.
j_keys Tab C-l
j_wait "Oznacenie(label) disku : DATA"
j_wait "Aktuálny adresár na disku D:"
j_keys C-l
j_wait_row 0 "╗╔ E:\\ ═"

j_type "c:"
j_keys Enter
j_wait_row 0 "╔ C:\\ ═"
j_wait_row 3 "║c        txt│"

j_quit
j_pass
