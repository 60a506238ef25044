# Shared part of the remote drive tests: the journeys' tmux driver, a private SSH server and a
# tree to copy. Run as  test.sh KL_BINARY [TERM] [SOURCE_DIR].
. "$(dirname "${BASH_SOURCE[0]}")/../journeys/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/ssh_server.sh"

# FUSE is a property of the machine: a container may have no /dev/fuse, or the device but not
# the right to mount (no CAP_SYS_ADMIN that fusermount3 could use, or /dev/fuse closed to this
# user). Either way, skip. The right is tried for real: rclone mounts a local folder (no server,
# no configuration) and the mount is taken down at once. Without rclone there is no probe, and
# r_require fails on it later.
r_require_fuse() {
  [ -c /dev/fuse ] || j_skip "/dev/fuse is missing on this machine: remote drives need FUSE"
  command -v rclone >/dev/null || return 0
  local probe=$J_ROOT/fuse-probe pid i
  mkdir -p "$probe/from" "$probe/at"
  rclone mount "$probe/from" "$probe/at" --config /dev/null 2> "$probe/err" &
  pid=$!
  for i in $(seq 1 200); do
    mountpoint -q "$probe/at" && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  if mountpoint -q "$probe/at"; then
    fusermount3 -u "$probe/at" 2>/dev/null || umount -l "$probe/at"
    wait $pid 2>/dev/null || true
    return 0
  fi
  kill $pid 2>/dev/null; wait $pid 2>/dev/null || true
  local why
  why=$(grep -iE -m1 "not permitted|permission denied" "$probe/err" | sed 's/^[0-9/]* [0-9:]* //')
  [ -n "$why" ] && j_skip "this machine does not let $(id -un) mount FUSE file systems: $why"
  j_fail "rclone could not mount a local folder: $(cat "$probe/err")"
}
# The engines and the server are installed by tools/setup-deps; a missing one is a failure.
r_require() {
  local p
  for p in "$@"; do
    command -v "$p" >/dev/null || [ -x "/usr/sbin/$p" ] || j_fail "$p is not installed (tools/setup-deps installs it)"
  done
}

r_server_start() {
  local rc=0
  ssh_server_start "$J_ROOT/ssh" || rc=$?
  R_SERVER_UP=1
  # A locked account (the unprivileged test user nobody) cannot log in to any sshd.
  [ $rc = 2 ] && j_skip "$SSH_REFUSED"
  [ $rc = 0 ] || j_fail "the test's sshd did not start"
}
r_server_stop() {
  ssh_server_stop "$J_ROOT/ssh"
  R_SERVER_UP=0
}
r_server_restart() {
  ssh_server_restart "$J_ROOT/ssh" || j_fail "the test's sshd did not start again"
  R_SERVER_UP=1
}
# r_server_signal STOP|CONT: the server and every connection it serves stop (TCP is still
# accepted, nothing answers) or go on.
r_server_signal() {
  local pid
  pid=$(cat "$J_ROOT/ssh/sshd.bgpid")
  kill -"$1" "$pid" $(ssh_server_descendants "$pid") 2>/dev/null
}
# r_rclone_remote NAME [LINE...]: an sftp remote of rclone's own configuration
# ($J_ROOT/rclone.conf, made RCLONE_CONFIG) that reaches the test's server, with more lines of
# its section after it.
r_rclone_remote() {
  local name=$1 line
  shift
  {
    printf '[%s]\ntype = sftp\nhost = 127.0.0.1\nport = %s\nuser = %s\n' "$name" "$SSH_PORT" "$(id -un)"
    printf 'key_file = %s\nknown_hosts_file = %s\n' "$J_ROOT/ssh/user_key" "$J_ROOT/ssh/known_hosts"
    for line in "$@"; do printf '%s\n' "$line"; done
  } >> "$J_ROOT/rclone.conf"
  export RCLONE_CONFIG=$J_ROOT/rclone.conf
}
r_cleanup() {
  if [ "${R_SERVER_UP:-0}" = 1 ]; then
    r_server_signal CONT
    ssh_server_stop "$J_ROOT/ssh"
  fi
  # A mount of a kl that a failed test left running goes before the scratch tree does.
  local m
  for m in $(awk -v root="$J_ROOT/" 'index($5, root) == 1 { print $5 }' /proc/self/mountinfo); do
    fusermount3 -u -z "$m" 2>/dev/null || umount -l "$m" 2>/dev/null
  done
  j_cleanup
}
trap r_cleanup EXIT

# A small tree: long names that need aliases, a deeper level, an empty file, binary data.
r_make_tree() {
  local t=$1
  mkdir -p "$t/Photos 2023/raw" "$t/Photos 2024" "$t/empty dir"
  echo "first" > "$t/Long Name 1.txt"
  echo "second" > "$t/Long Name 2.txt"
  : > "$t/empty.dat"
  head -c 300000 /dev/urandom > "$t/Photos 2023/IMG_0001.jpg"
  head -c 5000 /dev/urandom > "$t/Photos 2023/raw/IMG_0001.cr2"
  echo "other year" > "$t/Photos 2024/IMG_0001.jpg"
}

# An error window of a file command: "Chyba pri ..." or "Nemôžem ...".
r_error_shown() { j_screen | grep -qE "Chyba|Nemôžem"; }
r_no_error_shown() { ! r_error_shown; }

r_screen_changed() { [ "$(j_screen | md5sum)" != "$1" ]; }

r_right_has() { j_screen | sed -n "s/^.*║║//p" | grep -qF -- "$1"; }
r_right_lacks() { ! r_right_has "$1"; }

# F5 on the entry under the cursor, Enter in "Kopírovanie", until the window is gone.
r_copy_to_other() {
  j_keys F5
  j_wait "Kopírujem"
  j_keys Enter
  j_until 60 j_lacks "Kopírovanie" || j_fail "$1 did not end"
  r_no_error_shown || j_fail "$1 showed an error window"
}

# No sshfs or rclone of this test's session is left.
r_engines_gone() { ! pgrep -f -- "$J_ROOT/tmp/kl" >/dev/null; }

# r_watched_end "X: ADDRESS" ENGINE: after kl ended, it had said the drive stopped answering and
# answers again, and left no mount and no engine behind.
r_watched_end() {
  grep -q "$1 did not answer for 10 s" "$J_ROOT/kl.err" ||
    j_fail "kl did not say the drive stopped answering: $(cat "$J_ROOT/kl.err")"
  grep -q "$1 answers again" "$J_ROOT/kl.err" || j_fail "kl did not say the drive answers again"
  mount | grep -q "$J_ROOT/tmp" && j_fail "a mount was left behind: $(mount | grep "$J_ROOT/tmp")"
  r_engines_gone || j_fail "$2 still runs after kl ended"
}
