#!/usr/bin/env bash
# F7 creates a directory, a directory inside it and a file inside that; F8 on the top directory
# deletes the whole tree, on disk and in the panel.
. "$(dirname "$0")/lib.sh"
echo keep > "$J_C/keep.txt"
j_start

j_keys F7
j_wait "Vytvorenie adresára alebo súboru"
j_type "tree"
j_keys Enter
j_wait "║TREE        │"
ls "$J_C" | grep -qix tree || j_fail "no directory tree on disk"
j_keys Home Enter
j_wait_row 0 " C:\\TREE\\ "

j_keys F7
j_wait "Vytvorenie adresára alebo súboru"
j_type "sub"
j_keys Enter
j_wait "║SUB         │"
j_keys Home Down Enter
j_wait_row 0 " C:\\TREE\\SUB\\ "

# The second button creates a file.
j_keys F7
j_wait "Vytvoriť súbor"
j_type "leaf.txt"
j_keys Right Enter
j_wait "leaf     txt"
find "$J_C" -iname leaf.txt -type f | grep -q . || j_fail "no file leaf.txt on disk"

j_keys Home Enter
j_wait_row 0 " C:\\TREE\\ "
j_keys Home Enter
j_wait_row 0 "╔ C:\\ ═"
j_wait_row_re 21 "^║TREE +ADRESÁR"

j_keys F8
j_wait "Mazanie"
j_wait "Mažem"
j_has "Zmazať" || j_fail "the delete window has no \"Zmazať\""
j_keys Enter
j_wait_gone "║TREE        │"
j_wait_gone "Mazanie"
ls "$J_C" | grep -qix tree && j_fail "the tree is still on disk"
[ -f "$J_C/keep.txt" ] || j_fail "keep.txt was deleted too"

j_quit
j_pass
