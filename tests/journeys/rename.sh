#!/usr/bin/env bash
# F6 renames the entry under the cursor: a file and a directory get their new names on disk and
# in the panel; a name with a drive ("x:...") is refused with "KL 1.00 nevie este presúvať".
. "$(dirname "$0")/lib.sh"
mkdir -p "$J_C/proj"
echo "kept contents" > "$J_C/old.txt"
j_start

j_wait_row 3 "║PROJ        │"
j_wait_row 4 "║old      txt│"
j_keys Down F6
j_wait "Premenovanie súboru/adresáru"
j_wait "Premenuj \"old.txt\" na"
j_type "new.txt"
j_keys Enter
j_wait "new      txt│"
j_wait_gone "old      txt"
[ -e "$J_C/old.txt" ] && j_fail "old.txt is still on disk"
[ "$(cat "$J_C/new.txt" 2>/dev/null)" = "kept contents" ] || j_fail "new.txt does not hold the old contents"

j_keys Home F6
j_wait "Premenuj \"PROJ\" na"
j_type "work"
j_keys Enter
j_wait "║WORK        │"
ls "$J_C" | grep -qix work || j_fail "the directory was not renamed on disk"
ls "$J_C" | grep -qix proj && j_fail "the old directory name is still on disk"

# Moving to another drive is refused; nothing changes.
j_keys Home F6
j_wait "Premenovanie súboru/adresáru"
j_type "d:elsewhere"
j_keys Enter
j_wait "KL 1.00 nevie este presúvať"
j_keys Enter
j_wait_gone "KL 1.00 nevie este presúvať"
ls "$J_C" | grep -qix work || j_fail "the refused rename changed the directory"

j_quit
j_pass
