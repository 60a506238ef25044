#!/usr/bin/env bash
# An rclone drive whose server is gone (connections refused): rclone answers the drive's figures
# at once with made-up ones, while a call that needs the server waits on its attempts to reach
# it. Enter on a directory of the drive gives kl back within 15 s, and once the server is there
# again the drive lists again, in the same session.
. "$(dirname "$0")/remote_lib.sh"
r_require_fuse
r_require rclone sshd ssh-keygen
r_server_start

share=$J_ROOT/server/share
mkdir -p "$share/inner"
echo data > "$share/inner/file.txt"
r_rclone_remote kltest
J_KL_ARGS=(--drive "S=rclone:kltest:$share")
j_start
j_keys Tab
j_type 'S:'
j_keys Enter
j_wait_row 0 "╔ S:\\ "
j_wait "INNER"

r_server_stop
# Past the two seconds rclone trusts its listings, so entering the directory needs the server.
sleep 3
j_keys Home Enter Tab
# The Tab is taken once the panels have their keys again: the command line is C:'s then.
on_c() { j_row 23 | grep -qF 'C:\'; }
j_until 15 on_c || j_fail "kl did not take its keys back while the server is gone"

r_server_restart
relisted() { j_keys Tab C-r Tab; sleep 0.5; r_right_has "INNER" || r_right_has "file     txt"; }
j_until 40 relisted || j_fail "S: does not list again after the server is back"
j_quit
r_watched_end "S: rclone:kltest:$share" rclone
j_pass
