#!/usr/bin/env bash
# Benchmarks of the monitor beside a bare Qt Widgets window with one button (the
# floor), each a median over repeated runs. Prints one table. Needs root, like the
# end-to-end tests: both programs run with the same fake /dev and /sys/class/tty.
# Usage: bench/run.sh BUILD_DIR   (RUNS and IDLE_SECONDS may be set)
BUILD=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
source "$(dirname "$0")/../tests/e2e/lib.sh"
RUNS=${RUNS:-11}
IDLE_SECONDS=${IDLE_SECONDS:-30}
FLOOR=$BUILD/bench/bench-floor

start_x
fake_system
start_sim --value 235

# Runs a program inside the fake system; prints "ms pid window" at its first map.
launch() {
  "$XWIN" map-time env "$@" unshare -m --propagation private -- bash -c '
    for d in null zero full random urandom tty; do mount --bind /dev/$d "$1/dev/$d"; done
    mount --bind /dev/pts "$1/dev/pts"; mount --bind /dev/shm "$1/dev/shm"
    mount --rbind "$1/dev" /dev; mount --bind "$1/tty" /sys/class/tty
    exec "$2" >/dev/null 2>&1' _ "$T" "$PROGRAM"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
stop() { kill "$1" 2>/dev/null; while kill -0 "$1" 2>/dev/null; do sleep 0.05; done; }
# CPU time of the process in nanoseconds, threads that have ended included (clock
# ticks: over 30 s one tick is 0.033 % of a core).
cpu_ns() { awk -v hz="$(getconf CLK_TCK)" '{printf "%.0f", ($14 + $15) * 1e9 / hz}' "/proc/$1/stat"; }
kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/smaps_rollup"; }

declare -A fig
measure() { # name program
  local name=$1 out pid win i
  PROGRAM=$2
  : >"$T/map" >"$T/rss" >"$T/pss" >"$T/close"
  for ((i = 0; i < RUNS; i++)); do
    out=$(launch) || continue
    read -r ms pid win <<<"$out"
    echo "$ms" >>"$T/map"
    if ((i < 5)); then
      sleep 2
      kib "$pid" Rss >>"$T/rss"
      kib "$pid" Pss >>"$T/pss"
    fi
    "$XWIN" close-time "$win" "$pid" >>"$T/close" || stop "$pid"
  done
  fig[$name.map]=$(median <"$T/map")
  fig[$name.rss]=$(median <"$T/rss")
  fig[$name.pss]=$(median <"$T/pss")
  fig[$name.close]=$(median <"$T/close")
}
idle_cpu() { # program -> percent of one core over IDLE_SECONDS
  local out pid win before after
  PROGRAM=$1
  out=$(launch); read -r _ pid win <<<"$out"
  sleep 2
  before=$(cpu_ns "$pid")
  sleep "$IDLE_SECONDS"
  after=$(cpu_ns "$pid")
  "$XWIN" close-time "$win" "$pid" >/dev/null || stop "$pid"
  awk -v a="$after" -v b="$before" -v s="$IDLE_SECONDS" 'BEGIN {printf "%.4f", 100 * (a - b) / 1e9 / s}'
}

measure monitor "$MONITOR"
measure floor "$FLOOR"
fig[cpu.off]=$(idle_cpu "$MONITOR")
remember '{"Port":"/dev/ttyACM0"}'
fig[cpu.on]=$(idle_cpu "$MONITOR")
fig[cpu.floor]=$(idle_cpu "$FLOOR")
latency=$("$BUILD/bench/latency-bench" 200)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
printf '%-44s %12s %12s %7s  %s\n' "figure (median of $RUNS runs)" monitor floor ratio target
row() { printf '%-44s %12s %12s %7s  %s\n' "$@"; }
row "exec to first MapNotify (ms)" "${fig[monitor.map]}" "${fig[floor.map]}" "$(ratio "${fig[monitor.map]}" "${fig[floor.map]}")" "<= 1.15"
row "RSS 2 s after the window is shown (KiB)" "${fig[monitor.rss]}" "${fig[floor.rss]}" "$(ratio "${fig[monitor.rss]}" "${fig[floor.rss]}")" "<= 1.15"
row "PSS 2 s after the window is shown (KiB)" "${fig[monitor.pss]}" "${fig[floor.pss]}" "$(ratio "${fig[monitor.pss]}" "${fig[floor.pss]}")" "<= 1.15"
row "CPU idle, not connected (% of a core)" "${fig[cpu.off]}" "${fig[cpu.floor]}" "-" "<= 0.1"
row "CPU idle, connected (% of a core)" "${fig[cpu.on]}" "${fig[cpu.floor]}" "-" "<= 0.1"
row "close request to process exit (ms)" "${fig[monitor.close]}" "${fig[floor.close]}" "$(ratio "${fig[monitor.close]}" "${fig[floor.close]}")" "-"
while read -r name _ p50 _ _ p99 _ n; do
  row "$name p50 / p99 (ms) $n" "$p50 / $p99" "-" "-" "$([ "$name" = reply-to-display ] && echo 'p99 < 5' || echo 'p99 < 2')"
done <<<"$latency"
