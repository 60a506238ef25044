#!/bin/sh
# KL's system information: the facts a user wants about this computer (processor, memory, disks,
# operating system), then a key to return to the panels. SYSINFO.EXE (Alt-F5) runs it and waits
# for the key through the machine (KL_SYSINFO_KEY=machine); run on its own, it waits itself.
LC_ALL=C.UTF-8
export LC_ALL
# Nothing here needs the current directory, which may be on a drive whose server does not
# answer (find, for one, opens it at its start and would wait with it).
cd / || exit 1

field() { sed -n "s/^$1[[:space:]]*:[[:space:]]*//p" /proc/cpuinfo | head -n 1; }

echo
echo "Informácie o systéme"
echo "===================="
model=$(field 'model name')
[ -n "$model" ] || model=$(field 'Hardware')
[ -n "$model" ] || model=$(uname -m)
echo "Procesor        : $model"
echo "Počet jadier    : $(getconf _NPROCESSORS_ONLN 2>/dev/null || echo '?')"
if [ -r /proc/meminfo ]; then
  awk '/^MemTotal:/ {t=$2} /^MemAvailable:/ {a=$2}
       END {printf "Pamäť           : %d MB spolu, %d MB voľných\n", t/1024, a/1024}' /proc/meminfo
fi
if [ -r /etc/os-release ]; then
  . /etc/os-release
  echo "Operačný systém : ${PRETTY_NAME:-$NAME}"
fi
echo "Jadro           : $(uname -sr)"
echo "Počítač         : $(uname -n)"
up=$(awk '{printf "%d h %02d min", $1/3600, ($1%3600)/60}' /proc/uptime 2>/dev/null)
[ -n "$up" ] && echo "Beží            : $up"
echo
echo "Disky:"
# The header is written out padded by hand: awk pads by bytes, and the accented letters take two.
echo "  Pripojenie                Veľkosť Obsadené    Voľné  Plné"
# The mounts, one line each (number, mount point, how it is shown), memory and kernel file
# systems left out, each file system once (at its shortest mount point). A remote drive of the
# session is shown as its letter and address.
tab=$(printf '\t')
mounts() {
  awk -v drives="${KL_REMOTE_DRIVES:-}" '
    function unescape(s) {
      gsub(/\\040/, " ", s); gsub(/\\011/, "\t", s); gsub(/\\012/, "\n", s); gsub(/\\134/, "\\", s)
      return s
    }
    BEGIN {
      n = split(drives, lines, "\n")
      for (i = 1; i <= n; i++) if (split(lines[i], f, "\t") == 3) shown[f[2]] = f[1] ": " f[3]
      split("proc sysfs cgroup cgroup2 devpts mqueue debugfs tracefs securityfs pstore bpf " \
            "configfs fusectl hugetlbfs autofs binfmt_misc nsfs rpc_pipefs tmpfs devtmpfs " \
            "squashfs overlay ramfs efivarfs selinuxfs", skip, " ")
      for (i in skip) skipped[skip[i]] = 1
    }
    !($3 in skipped) {
      point = unescape($2)
      if (!($1 in best)) order[++count] = $1
      if (!($1 in best) || length(point) < length(best[$1])) best[$1] = point
    }
    END {
      # The drives of the session first, so that no other mount crowds them off the screen.
      n = 0
      for (pass = 1; pass <= 2; pass++)
        for (i = 1; i <= count; i++) {
          point = best[order[i]]
          if ((pass == 1) == (point in shown))
            print ++n "\t" point "\t" (point in shown ? shown[point] : point)
        }
    }' "${KL_SYSINFO_MOUNTS:-/proc/self/mounts}"
}
# width TEXT: the columns TEXT takes on the screen (printf pads by bytes, and accented letters
# take two bytes, CJK characters two columns).
width() { printf '%s' "$1" | wc -L; }
# disk_line NAME SIZE USED FREE USE: one row of the table. A name wider than its 24 columns gets
# a row of its own (its end kept when even 76 columns are too few), the figures the row below,
# so no row runs past 80 columns.
disk_line() {
  name=$1
  shift
  columns=$(width "$name")
  if [ "$columns" -le 24 ]; then
    printf '  %s%*s %8s %8s %8s %5s\n' "$name" $((24 - columns)) '' "$@"
    return
  fi
  if [ "$columns" -gt 76 ]; then
    name=$(printf '%s' "$name" | sed 's/^.*\(.\{73\}\)$/\1/')
    while [ "$(width "...$name")" -gt 76 ]; do name=$(printf '%s' "$name" | sed 's/^.//'); done
    name="...$name"
  fi
  printf '  %s\n  %24s %8s %8s %8s %5s\n' "$name" '' "$@"
}
# As many disk rows as the screen holds under the title and the facts, with the key line and the
# new line after it (15 rows; the blank first line may scroll away).
rows=$(stty size 2>/dev/null </dev/tty | cut -d ' ' -f 1)
[ -n "$rows" ] && [ "$rows" -gt 0 ] 2>/dev/null || rows=25
disk_rows=$((rows - 15))
[ "$disk_rows" -ge 3 ] || disk_rows=3
# Every mount is asked at the same time, and what has not answered after two seconds shows
# question marks: a call to a mount whose server does not answer cannot even be killed, so the
# page never waits for it (the question ends by itself, later, in the background).
answers=$(mktemp -d "${TMPDIR:-/tmp}/klsysinfo.XXXXXX")
count=0
mounts > "$answers/mounts"
while IFS="$tab" read -r n point name; do
  count=$n
  (df -hP -- "$point" 2>/dev/null | awk 'NR == 2 {print $2, $3, $4, $5}' > "$answers/$n.part" &&
    mv "$answers/$n.part" "$answers/$n") </dev/null >/dev/null 2>&1 &
done < "$answers/mounts"
tries=0
while [ "$tries" -lt 20 ] && [ "$(find "$answers" -name '[0-9]*' ! -name '*.part' | wc -l)" -lt "$count" ]; do
  sleep 0.1
  tries=$((tries + 1))
done
set -f
used=0
while IFS="$tab" read -r n point name; do
  figures=$(cat "$answers/$n" 2>/dev/null)
  set -- ${figures:-? ? ? ?}
  [ "$1" != 0 ] || continue
  need=1
  [ "$(width "$name")" -le 24 ] || need=2
  [ $((used + need)) -le "$disk_rows" ] || break
  used=$((used + need))
  disk_line "$name" "$1" "$2" "$3" "$4"
done < "$answers/mounts"
set +f
rm -rf "$answers"
echo
printf "Stlač ľubovoľný kláves ..."
if [ "${KL_SYSINFO_KEY:-}" != machine ] && [ -t 0 ]; then
  saved=$(stty -g)
  stty -icanon -echo min 1 time 0
  dd bs=1 count=1 >/dev/null 2>&1
  stty "$saved"
fi
echo
