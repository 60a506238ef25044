#!/usr/bin/env bash
# A server that stops answering (SIGSTOP: connections are still accepted, nothing answers): a
# copy onto its drive gets its error window within 15 s, not minutes, and the keys work; a second
# try fails at once; once the server goes on (SIGCONT), the drive lists again and a copy onto it
# works, in the same session; when the server is silent again, the system information (Alt-F5)
# shows at once, and a command typed on the drive gives kl back within 15 s too.
. "$(dirname "$0")/remote_lib.sh"
r_require_fuse
r_require sshfs sshd ssh-keygen
r_server_start

share=$J_ROOT/server/share
mkdir -p "$share/before"
head -c 200000 /dev/urandom > "$J_C/data.bin"
export KL_SSH_CONFIG=$J_ROOT/ssh/ssh_config
J_KL_ARGS=(--drive "R=ssh://kltest$share")
j_start
j_keys Tab
j_type 'R:'
j_keys Enter
j_wait_row 0 "╔ R:\\ "
j_wait "BEFORE"
j_keys Tab
j_wait_row 3 "║data     bin│"

r_server_signal STOP
# The copy starts a while after the server went silent, so the engine's ssh gives up on it (15 s
# after it last heard from it) while the copy waits: sshfs then answers what it was asked with
# an error and waits on its attempt to connect again, which is no answer either.
sleep 5
j_keys F5
j_wait "Kopírujem"
j_keys Enter
# The engine would wait for minutes; kl ends it after 10 s without an answer.
j_until 15 r_error_shown || j_fail "no error window while the server does not answer"
j_keys Right Enter
j_until 5 r_no_error_shown || j_fail "the keys do not work after the error window"
j_keys F5
j_wait "Kopírujem"
j_keys Enter
j_until 5 r_error_shown || j_fail "a second copy did not fail at once"
j_keys Right Enter
j_until 5 r_no_error_shown || j_fail "the second error window did not go"
[ -e "$share/data.bin" ] && j_fail "a copy was made on the silent server"

r_server_signal CONT
# The drive is mounted again as soon as the server answers: the other panel lists it again.
relisted() { j_keys Tab C-r Tab; sleep 0.5; r_right_has "BEFORE"; }
j_until 40 relisted || j_fail "R: does not list again after the server goes on"
r_copy_to_other "the copy to R: after the server went on"
j_until 10 cmp -s "$J_C/data.bin" "$share/data.bin" || j_fail "the copy on R: differs"

# A command typed in R: while the server is silent again: kl itself looks at the words and the
# directory, and gets its control back as the panels do.
j_type 'R:'
j_keys Enter
j_wait_row 23 "R:\\"
r_server_signal STOP
# The system information does not wait for the silent drive: its figures (on its row, or the
# next one when the name is too wide for its column) are question marks.
j_keys M-F5
j_wait "Stlač ľubovoľný kláves" 10
j_has "R: ssh://kltest$share" || j_fail "the system information does not name R:"
j_screen | grep -A 1 -F "R: ssh://kltest$share" | grep -qF "?" || j_fail "R: has figures while its server is silent"
j_keys Enter
j_wait_keybar
j_type 'ls -la'
j_keys Enter
handed_back() { j_row 24 | grep -qF "F1 Pomoc" && ! j_row 23 | grep -qF "ls -la"; }
j_until 15 handed_back || j_fail "kl did not come back from a command on the silent drive"
r_server_signal CONT
j_quit
r_watched_end "R: ssh://kltest$share" sshfs
j_pass
