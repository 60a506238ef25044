#!/usr/bin/env bash
# Remote drives that cannot be had: each gives one line naming the drive and the reason, and the
# session starts without it while the other drives work. A key the server does not accept, a
# port where nobody listens, an engine that is not installed, an rclone remote that does not
# exist.
. "$(dirname "$0")/remote_lib.sh"
r_require_fuse
r_require sshfs rclone sshd ssh-keygen
r_server_start

# The same server, but the client offers a key the server does not know.
sed "s|$J_ROOT/ssh/user_key|$J_ROOT/ssh/other_key|" "$J_ROOT/ssh/ssh_config" > "$J_ROOT/wrong_key_config"
export KL_SSH_CONFIG=$J_ROOT/wrong_key_config
export RCLONE_CONFIG=$J_ROOT/empty.conf
: > "$RCLONE_CONFIG"
# Port 1 on the loopback: nobody listens there.
closed_port=1
mkdir -p "$J_ROOT/d"
echo present > "$J_ROOT/d/here.txt"
J_KL_ARGS=(--drive "R=ssh://kltest/tmp" --drive "Q=ssh://127.0.0.1:$closed_port/tmp"
           --drive "S=rclone:nosuchremote:dir" --drive "D=$J_ROOT/d:LOCAL")
j_start
grep -q "R: ssh://kltest/tmp: the server refused the login" "$J_ROOT/kl.err" ||
  j_fail "no clear line for the refused key: $(cat "$J_ROOT/kl.err")"
grep -q "Q: ssh://127.0.0.1:$closed_port/tmp: the host refused the connection" "$J_ROOT/kl.err" ||
  j_fail "no clear line for the closed port: $(cat "$J_ROOT/kl.err")"
grep -q 'S: rclone:nosuchremote:dir: rclone has no remote named "nosuchremote"' "$J_ROOT/kl.err" ||
  j_fail "no clear line for the unknown rclone remote: $(cat "$J_ROOT/kl.err")"
[ "$(grep -c 'starting without it' "$J_ROOT/kl.err")" = 3 ] || j_fail "not one line per failed drive"

# The panels run; R: is not there, D: is.
j_type 'R:'
j_keys Enter
j_wait_keybar
j_wait_row 0 "╔ C:\\ "
# kl's answer is on the user screen.
j_keys C-o
j_wait "Invalid drive"
j_keys C-o
j_wait_keybar
j_type 'D:'
j_keys Enter
j_wait_row 0 "╔ D:\\ "
j_wait "here     txt"
j_quit
mount | grep -q "$J_ROOT/tmp" && j_fail "a mount was left behind"

# An engine that is not installed: the Debian package to install is named.
# Every program of the machine but sshfs.
mkdir -p "$J_ROOT/bin"
for p in /usr/local/bin/* /usr/bin/* /usr/sbin/*; do
  [ "$(basename "$p")" = sshfs ] || ln -sf "$p" "$J_ROOT/bin/" 2>/dev/null
done
rm -f "$J_ROOT/status"
j_tm kill-server >/dev/null 2>&1
export PATH=$J_ROOT/bin
J_KL_ARGS=(--drive "R=ssh://kltest/tmp")
j_start
grep -q "R: ssh://kltest/tmp: sshfs is not installed (Debian package sshfs)" "$J_ROOT/kl.err" ||
  j_fail "no line naming the missing sshfs: $(cat "$J_ROOT/kl.err")"
j_quit
j_pass
