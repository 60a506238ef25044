#!/bin/sh
# KL's system information: the facts a user wants about this computer (processor, memory, disks,
# operating system), then a key to return to the panels. SYSINFO.EXE (Alt-F5) runs it and waits
# for the key through the machine (KL_SYSINFO_KEY=machine); run on its own, it waits itself.
LC_ALL=C.UTF-8
export LC_ALL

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
df -h -x tmpfs -x devtmpfs -x squashfs -x overlay 2>/dev/null | awk 'NR > 1 {printf "  %-24s %8s %8s %8s %5s\n", $6, $2, $3, $4, $5}' | head -n 11
echo
printf "Stlač ľubovoľný kláves ..."
if [ "${KL_SYSINFO_KEY:-}" != machine ] && [ -t 0 ]; then
  saved=$(stty -g)
  stty -icanon -echo min 1 time 0
  dd bs=1 count=1 >/dev/null 2>&1
  stty "$saved"
fi
echo
