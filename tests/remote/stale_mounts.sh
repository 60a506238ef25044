#!/usr/bin/env bash
# Remote mounts never outlive their session. kl killed with SIGKILL: its engine ends and takes
# the mount down by itself. A mount that a killed session left anyway (its engine did not end) is
# taken down by the next kl of that user, and its files on the server are untouched.
. "$(dirname "$0")/remote_lib.sh"
r_require_fuse
r_require sshfs sshd ssh-keygen
r_server_start
share=$J_ROOT/server/share
mkdir -p "$share"
echo keep > "$share/keep.txt"
export KL_SSH_CONFIG=$J_ROOT/ssh/ssh_config

J_KL_ARGS=(--drive "R=ssh://kltest$share")
j_start
mounted() { grep -q " fuse.sshfs " /proc/self/mountinfo && awk '{print $5}' /proc/self/mountinfo | grep -q "^$J_ROOT/tmp/"; }
mounted || j_fail "R: is not mounted"
pkill -KILL -f -- "$J_KL --drive C=$J_C" || j_fail "kl was not found to kill"
j_until 20 test -s "$J_ROOT/status" || j_fail "kl did not end after SIGKILL"
not_mounted() { ! mounted; }
j_until 20 not_mounted || j_fail "the mount stayed after kl was killed"
[ "$(cat "$share/keep.txt")" = keep ] || j_fail "the server's file changed"
j_tm kill-server >/dev/null 2>&1
rm -f "$J_ROOT/status"

# A stale mount as a killed session leaves it when its engine lived on: the session directory
# klXXXXXX with remote/owner naming a process that is gone.
stale=$J_ROOT/tmp/klSTALE1
mkdir -p "$stale/remote/R"
chmod 700 "$stale"
echo "999999 1" > "$stale/remote/owner"
setsid sshfs -F "$KL_SSH_CONFIG" -o BatchMode=yes "kltest:$share" "$stale/remote/R" ||
  j_fail "the stale mount could not be made"
grep -q " $stale/remote/R " /proc/self/mountinfo || j_fail "the stale mount is not there"
J_KL_ARGS=()
j_start
grep -q " $stale/remote/R " /proc/self/mountinfo && j_fail "kl did not take the stale mount down"
[ "$(cat "$share/keep.txt")" = keep ] || j_fail "the server's file changed"
j_quit_keep_tmp() {
  j_keys F10
  j_wait "Chceš naozaj ukončiť Kvadrolumenator ?"
  j_keys Enter
  j_until 20 test -s "$J_ROOT/status" || j_fail "kl did not end"
}
j_quit_keep_tmp
pgrep -f -- "$stale/remote/R" >/dev/null && j_fail "the stale session's sshfs still runs"

# The TEMP of a killed session is removed at the next start, but never through a mount still in
# it: here a bind mount of the server's directory (root only), which no cleaner takes down.
if [ "$(id -u)" = 0 ]; then
  rm -f "$J_ROOT/status"
  j_tm kill-server >/dev/null 2>&1
  dead=$J_ROOT/tmp/klDEAD01
  mkdir -p "$dead/remote/R"
  chmod 700 "$dead"
  echo "999999 1" > "$dead/kl.pid"
  mount --bind "$share" "$dead/remote/R" || j_fail "the bind mount could not be made"
  j_start
  j_quit_keep_tmp
  [ "$(cat "$share/keep.txt" 2>/dev/null)" = keep ] || j_fail "removing a stale TEMP deleted files through a mount in it"
  umount "$dead/remote/R"
fi
j_pass
