#!/usr/bin/env bash
# F5 to a remote drive over a loopback SSH server, against scp and rsync of the same data in the
# same run: one 200 MB file, and 2,000 small files in 20 directories. KL runs for real in a tmux
# pane with R: mounted by sshfs and S: by rclone (an sftp remote of the same server); a copy is
# timed from the Enter that starts it until its window is gone, and for S: until the file is
# whole on the server too. Everything (sshd, tmux and KL, scp, rsync) runs on the same
# processors (bench_cpus); the pane is looked at every ms. Five interleaved samples of each; the
# median is printed with min..max, and the machine's load.
# Usage: bench/remote.sh [BUILD_DIR]   (KL_BENCH_REMOTE_MB: size of the big file, default 200;
# KL_BENCH_REMOTE_ONLY=ssh or rclone: only that drive's rows)
# Prints RESULT lines for bench/run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
kl=$build/kl
mb=${KL_BENCH_REMOTE_MB:-200}
only=${KL_BENCH_REMOTE_ONLY:-}
samples=5
[ -x "$kl" ] || { echo "bench/remote.sh: no kl in $build" >&2; exit 2; }
[ -c /dev/fuse ] || { echo "SKIPPED: /dev/fuse is missing on this machine"; exit 0; }
for p in sshfs scp tmux; do
  command -v $p >/dev/null || { echo "SKIPPED: $p is not installed (tools/setup-deps)"; exit 0; }
done
if ! command -v rsync >/dev/null; then
  [ "$(id -u)" = 0 ] && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq rsync >/dev/null 2>&1
fi
have_rsync=1
command -v rsync >/dev/null || have_rsync=0

work=$(mktemp -d "${TMPDIR:-/tmp}/klrb.XXXXXX")
TMUX_SOCKET=kl-rb-$$ TMUX_TARGET=b TMUX_POLL=0.001
. "$root/tests/tmux_driver.sh"
. "$root/tests/remote/ssh_server.sh"
. "$root/bench/lib/samples.sh"
# This shell and all it starts, KL and the peers alike, on the same processors.
command -v taskset >/dev/null && taskset -cp "$(bench_cpus)" $$ >/dev/null
echo "on processors $(bench_cpus); $(load_now) at the start"
cleanup() {
  tm_stop
  ssh_server_stop "$work/ssh"
  local m
  for m in $(awk -v w="$work/" 'index($5, w) == 1 { print $5 }' /proc/self/mountinfo); do
    fusermount3 -u -z "$m" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
ssh_server_start "$work/ssh" >/dev/null || { echo "bench/remote.sh: sshd did not start" >&2; exit 2; }
cfg=$work/ssh/ssh_config
share=$work/share
mkdir -p "$share" "$work/c/src/small" "$work/tmp" "$work/home"
head -c $(( mb << 20 )) /dev/urandom > "$work/c/src/big.bin"
for d in $(seq -w 1 20); do
  mkdir -p "$work/c/src/small/d$d"
  for f in $(seq -w 1 100); do head -c $(( 1000 + RANDOM % 3000 )) /dev/urandom > "$work/c/src/small/d$d/f$f.dat"; done
done

wait_shown() {  # TEXT: until on screen (60 s)
  wait_for 60 pane_has_text "$1" && return 0
  echo "bench/remote.sh: \"$1\" did not appear" >&2; pane_text >&2; exit 2
}
wait_gone() {  # TEXT: until off the screen (300 s)
  wait_for 300 pane_lacks_text "$1" && return 0
  echo "bench/remote.sh: \"$1\" did not go" >&2; exit 2
}

have_rclone=1
command -v rclone >/dev/null || have_rclone=0
[ "$only" = ssh ] && have_rclone=0
cat > "$work/rclone.conf" <<CONF
[kltest]
type = sftp
host = 127.0.0.1
port = $SSH_PORT
user = $(id -un)
key_file = $work/ssh/user_key
known_hosts_file = $work/ssh/known_hosts
CONF
rshare=$work/rshare
mkdir -p "$rshare"
rclone_drive=()
[ $have_rclone = 1 ] && rclone_drive=(--drive "S=rclone:kltest:$rshare")
cat > "$work/run.sh" <<SCRIPT
export TERM=tmux-256color HOME=$work/home TMPDIR=$work/tmp LC_ALL=C.UTF-8 KL_SSH_CONFIG=$cfg
export RCLONE_CONFIG=$work/rclone.conf XDG_CACHE_HOME=$work/cache
unset KL_DRIVES XDG_RUNTIME_DIR
cd "$work/c/src"
"$kl" --drive "C=$work/c" --drive "R=ssh://kltest$share" ${rclone_drive[*]@Q} 2> "$work/kl.err"
exec sleep 600
SCRIPT
tm new-session -d -s b -x 80 -y 25 "sh $work/run.sh" \; set -s escape-time 10
wait_shown "F1 Pomoc"
tm send-keys -t b Tab; tm send-keys -t b -l 'R:'; tm send-keys -t b Enter
wait_shown "╔ R:\\ "
tm send-keys -t b Tab

# kl_copy NAME: F5 of the entry NAME of C:\SRC to R:; prints the seconds.
kl_copy() {
  # C:\SRC lists "..", SMALL, BIG.BIN: directories first.
  tm send-keys -t b Home
  case $1 in big*) tm send-keys -t b Down Down ;; small*) tm send-keys -t b Down ;; esac
  tm send-keys -t b F5
  wait_shown "Kopírujem"
  local t0 t1
  t0=$(now)
  tm send-keys -t b Enter
  wait_gone "Kopírujem"
  wait_gone "Kopírovanie"
  # On S: the copy counts once the server holds all of it (rclone sends it after the close).
  [ -n "${2:-}" ] && { wait_for 300 whole_on_server "$2" || { echo "bench/remote.sh: $2 did not reach the server" >&2; exit 2; }; }
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}
median_of() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'; }
range() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f..%.2f", lo, hi }'; }
timed() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null 2>&1 || { echo "bench/remote.sh: $* failed" >&2; exit 2; }
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}
# The copies are removed on the server itself, behind the engine's back: wait out sshfs's two
# seconds of trusting its listing, as a user would see the change after that.
clean_share() { rm -rf "$share"/* "$share"/.[!.]* 2>/dev/null; sync; sleep 2.5; }

whole_on_server() { [ "$(stat -c %s "$1" 2>/dev/null)" = "$(stat -c %s "$work/c/src/big.bin")" ]; }
declare -a kb ks sb ss rb rs qb qs
[ "$only" = rclone ] || for i in $(seq 1 $samples); do
  clean_share; kb+=("$(kl_copy big.bin)")
  cmp -s "$work/c/src/big.bin" "$share/big.bin" || { echo "bench/remote.sh: KL's copy of big.bin differs" >&2; exit 2; }
  clean_share; sb+=("$(timed scp -F "$cfg" -q "$work/c/src/big.bin" "kltest:$share/")")
  if [ $have_rsync = 1 ]; then clean_share; rb+=("$(timed rsync -a -e "ssh -F $cfg" "$work/c/src/big.bin" "kltest:$share/")"); fi
  clean_share; ks+=("$(kl_copy small)")
  diff -r "$work/c/src/small" "$share/small" >/dev/null || { echo "bench/remote.sh: KL's copy of the small files differs" >&2; exit 2; }
  clean_share; ss+=("$(timed scp -F "$cfg" -q -r "$work/c/src/small" "kltest:$share/")")
  if [ $have_rsync = 1 ]; then clean_share; rs+=("$(timed rsync -a -e "ssh -F $cfg" "$work/c/src/small" "kltest:$share/")"); fi
done

# S:, the rclone drive: the right panel moves there.
if [ $have_rclone = 1 ]; then
  tm send-keys -t b Tab; tm send-keys -t b -l 'S:'; tm send-keys -t b Enter
  wait_shown "╔ S:\\ "
  tm send-keys -t b Tab
  clean_rshare() { rm -rf "$rshare"/* "$rshare"/.[!.]* 2>/dev/null; sync; sleep 2.5; }
  for i in $(seq 1 $samples); do
    clean_rshare; qb+=("$(kl_copy big.bin "$rshare/big.bin")")
    cmp -s "$work/c/src/big.bin" "$rshare/big.bin" || { echo "bench/remote.sh: KL's copy of big.bin on S: differs" >&2; exit 2; }
    clean_rshare; qs+=("$(timed scp -F "$cfg" -q "$work/c/src/big.bin" "kltest:$rshare/")")
  done
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
if [ "$only" != rclone ]; then
  kbm=$(median_of "${kb[@]}"); ksm=$(median_of "${ks[@]}"); sbm=$(median_of "${sb[@]}"); ssm=$(median_of "${ss[@]}")
  echo "KL F5 to R: (sshfs), ${mb} MB file: median ${kbm} s ($(range "${kb[@]}")); scp ${sbm} s ($(range "${sb[@]}"))"
  echo "KL F5 to R: (sshfs), 2000 small files: median ${ksm} s ($(range "${ks[@]}")); scp -r ${ssm} s ($(range "${ss[@]}"))"
  echo "RESULT F5 of a ${mb} MB file to an SSH drive (s) | $kbm ($(range "${kb[@]}")) | scp | $sbm ($(range "${sb[@]}")) | $(ratio "$kbm" "$sbm")"
  echo "RESULT F5 of 2000 small files to an SSH drive (s) | $ksm ($(range "${ks[@]}")) | scp -r | $ssm ($(range "${ss[@]}")) | $(ratio "$ksm" "$ssm")"
  if [ $have_rsync = 1 ]; then
    rbm=$(median_of "${rb[@]}"); rsm=$(median_of "${rs[@]}")
    echo "rsync: ${rbm} s ($(range "${rb[@]}")) and ${rsm} s ($(range "${rs[@]}"))"
    echo "RESULT F5 of a ${mb} MB file to an SSH drive (s) | $kbm ($(range "${kb[@]}")) | rsync -a | $rbm ($(range "${rb[@]}")) | $(ratio "$kbm" "$rbm")"
    echo "RESULT F5 of 2000 small files to an SSH drive (s) | $ksm ($(range "${ks[@]}")) | rsync -a | $rsm ($(range "${rs[@]}")) | $(ratio "$ksm" "$rsm")"
  else
    echo "rsync rows skipped: rsync is not installed"
  fi
fi
if [ $have_rclone = 1 ]; then
  qbm=$(median_of "${qb[@]}"); qsm=$(median_of "${qs[@]}")
  echo "KL F5 to S: (rclone), ${mb} MB file until on the server: median ${qbm} s ($(range "${qb[@]}")); scp ${qsm} s ($(range "${qs[@]}"))"
  echo "RESULT F5 of a ${mb} MB file to an rclone drive, until on the server (s) | $qbm ($(range "${qb[@]}")) | scp | $qsm ($(range "${qs[@]}")) | $(ratio "$qbm" "$qsm")"
else
  [ "$only" = ssh ] || echo "rclone rows skipped: rclone is not installed"
fi
echo "$(load_now) at the end"
