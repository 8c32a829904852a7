# Shared by the benchmark scripts, which run the program in the end-to-end tests' set-up
# (BUILD is the build directory).
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/monitor/lib.sh"

# The median of the numbers on standard input, one a line; nothing for none.
median() { sort -g | awk '{v[NR] = $1} END {if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# kib PID FIELD: a field of the process's smaps_rollup (Rss, Pss), in KiB.
kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/smaps_rollup"; }
# Ends the process and waits until it is gone.
stop() { kill "$1" 2>/dev/null; while kill -0 "$1" 2>/dev/null; do sleep 0.05; done; }
