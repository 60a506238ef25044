# The samples of the shell benchmarks: the clock, and the median and range of a column of
# seconds. Sourced, not run (bench/run runs only the scripts in bench/ itself).
now() { date +%s.%N; }
# median / minmax [FORMAT]: of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
minmax() { sort -g | awk -v f="${1:-%.3f}" 'NR == 1 { lo = $1 } { hi = $1 } END { printf f ".." f, lo, hi }'; }
# fmt NUMBER: with three decimals.
fmt() { awk -v v="$1" 'BEGIN { printf "%.3f", v }'; }
