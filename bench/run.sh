#!/usr/bin/env bash
# Benchmarks of the monitor beside a bare Qt Widgets window with one button (the
# floor). Prints one table of medians, the reading program's slot over many sensors,
# and, given a bench-preset build, the start-up timeline. Needs root, like the
# end-to-end tests.
#
# Start-up: each program is started by xwin itself, with nothing in between, a fresh
# HOME every time and the machine's own /dev (listing the ports is part of a real
# start; the probe writes back what it reads and changes nothing on a port). After
# one warm-up each, monitor and floor take turns run by run, so that the machine's
# noise falls on both alike. Only the idle CPU of a connected monitor needs the
# simulated sensor, in the fake /dev and /sys/class/tty of the end-to-end tests.
#
# Usage: bench/run.sh BUILD_DIR [BENCH_BUILD_DIR]
#   ROUNDS (41), RSS_ROUNDS (5), TIMELINE_RUNS (21), IDLE_SECONDS (30) may be set.
BUILD=$(cd "${1:?usage: bench/run.sh BUILD_DIR [BENCH_BUILD_DIR]}" && pwd)
TIMELINE_BUILD=${2:+$(cd "$2" && pwd)}
source "$(dirname "$0")/lib.sh"
ROUNDS=${ROUNDS:-41}
RSS_ROUNDS=${RSS_ROUNDS:-5}
TIMELINE_RUNS=${TIMELINE_RUNS:-21}
IDLE_SECONDS=${IDLE_SECONDS:-30}
FLOOR=$BUILD/bench/bench-floor

start_x
# A desktop session has its bus. Without one, each program would run dbus-launch to
# look for it (the toolkit's accessibility bridge asks), a cost in both that no user
# has and that would dilute the ratio.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$T/bus.address" 4>"$T/bus.pid" ||
  fail "no session bus"
BUS_PID=$(cat "$T/bus.pid")
trap 'kill "$BUS_PID" 2>/dev/null; cleanup' EXIT
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$T/bus.address")
export DBUS_SESSION_BUS_ADDRESS

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# CPU time of the process in nanoseconds, threads that have ended included (clock
# ticks: over 30 s one tick is 0.033 % of a core).
cpu_ns() { awk -v hz="$(getconf CLK_TCK)" '{printf "%.0f", ($14 + $15) * 1e9 / hz}' "/proc/$1/stat"; }

# Starts a program with a fresh HOME; prints "ms pid window exec-clock" at its first
# map. Its standard error goes to $2.
launch() {
  local home
  home=$(mktemp -d "$T/home.XXXXXX")
  HOME=$home "$XWIN" map-time --stderr "${2:-/dev/null}" "$1"
}

# One start of program $2: prints its exec-to-map time and appends its other figures
# to $T/$1.*; "warm-up" keeps none.
startup_run() { # name program round
  local name=$1 out ms pid win
  out=$(launch "$2") || { echo "bench: $name did not map a window" >&2; return 1; }
  read -r ms pid win _ <<<"$out"
  if [ "$3" = warm-up ]; then
    stop "$pid"
    return 0
  fi
  echo "$ms"
  if (($3 < RSS_ROUNDS)); then
    sleep 2
    kib "$pid" Rss >>"$T/$name.rss"
    kib "$pid" Pss >>"$T/$name.pss"
  else
    sleep 0.3 # closed once it has settled, like a window the user closes
  fi
  "$XWIN" close-time "$win" "$pid" >>"$T/$name.close" || stop "$pid"
}

declare -A fig
startup_run monitor "$MONITOR" warm-up
startup_run floor "$FLOOR" warm-up
# "monitor-ms floor-ms" a line; a round in which either start failed is left out whole,
# so that the round-by-round ratios pair the two starts of one round.
: >"$T/rounds"
for ((i = 0; i < ROUNDS; i++)); do
  m=$(startup_run monitor "$MONITOR" "$i") && f=$(startup_run floor "$FLOOR" "$i") &&
    echo "$m $f" >>"$T/rounds"
done
fig[monitor.map]=$(awk '{print $1}' "$T/rounds" | median)
fig[floor.map]=$(awk '{print $2}' "$T/rounds" | median)
for name in monitor floor; do
  for f in rss pss close; do fig[$name.$f]=$(median <"$T/$name.$f"); done
done
# The ratio of the medians, and the median of the round-by-round ratios beside it.
round_ratio=$(awk '{print $1 / $2}' "$T/rounds" | median)

# The timeline: for each run, "segment wall-ms cpu-ms" lines, a segment being the time
# from the mark before it (the exec, main, a step's end, the MapNotify) to its own mark,
# and the GUI thread's CPU time in it (the MapNotify, seen from outside, has none: its
# share goes to the mark after it).
timeline_run() { # name program
  local out ms pid win exec_clock
  : >"$T/tl.err"
  out=$(launch "$2" "$T/tl.err") || return 1
  read -r ms pid win exec_clock <<<"$out"
  wait_until 10 'grep -q "^timeline paint" "$T/tl.err"' || echo "bench: no paint from $1" >&2
  { awk '$1 == "timeline" {print $2, $3, $4}' "$T/tl.err"
    awk -v z="$exec_clock" -v m="$ms" 'BEGIN {printf "map %.3f -\n", z + m}'; } |
    sort -k2 -g |
    awk -v zero="$exec_clock" -v map="$ms" '
      BEGIN {wall = zero; cpu = 0}
      {
        if ($3 == "-") {print $1, $2 - wall, "-"}
        else {print $1, $2 - wall, $3 - cpu; cpu = $3}
        wall = $2
      }
      END {print "total", map, "-"}' >>"$T/$1.tl"
  awk '$1 == "cpu" {print "cpu.process", $2, "-"; print "cpu.gui", $3, "-"}' "$T/tl.err" >>"$T/$1.tl"
  sleep 0.3
  "$XWIN" close-time "$win" "$pid" >/dev/null || stop "$pid"
}
# The median of each segment: its time, its share of exec to map, its CPU time.
timeline_table() { # name
  local seg total wall cpu
  total=$(awk '$1 == "total" {print $2}' "$T/$1.tl" | median)
  printf '  %-6s %9s %7s %9s\n' mark ms share "GUI CPU"
  for seg in main 1 2 3 4 5 6 7 8 9 10 11 12 13 14 map 15 paint; do
    awk -v s="$seg" '$1 == s' "$T/$1.tl" | grep -q . || continue
    wall=$(awk -v s="$seg" '$1 == s {print $2}' "$T/$1.tl" | median)
    cpu=$(awk -v s="$seg" '$1 == s && $3 != "-" {print $3}' "$T/$1.tl" | median)
    awk -v s="$seg" -v w="$wall" -v c="$cpu" -v tot="$total" \
      'BEGIN {printf "  %-6s %9.2f %6.1f%% %9s\n", s, w, 100 * w / tot, c == "" ? "" : sprintf("%.2f", c)}'
  done
  printf '  exec to map %.2f ms; CPU until the first paint %.2f ms, %.2f ms of it on the GUI thread\n' \
    "$total" "$(awk '$1 == "cpu.process" {print $2}' "$T/$1.tl" | median)" \
    "$(awk '$1 == "cpu.gui" {print $2}' "$T/$1.tl" | median)"
}
if [ -n "$TIMELINE_BUILD" ]; then
  timeline_run monitor "$TIMELINE_BUILD/zepral6n" # warm-ups, their lines dropped
  timeline_run floor "$TIMELINE_BUILD/bench/bench-floor"
  : >"$T/monitor.tl"
  : >"$T/floor.tl"
  for ((i = 0; i < TIMELINE_RUNS; i++)); do
    timeline_run monitor "$TIMELINE_BUILD/zepral6n"
    timeline_run floor "$TIMELINE_BUILD/bench/bench-floor"
  done
fi

# Idle CPU, and the latencies, with the simulated sensor in the fake system.
fake_system
start_sim --value 235
launch_faked() {
  "$XWIN" map-time env "$@" unshare -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" \
    _ "$T" "$PROGRAM"
}
idle_cpu() { # program -> percent of one core over IDLE_SECONDS
  local out pid win before after
  PROGRAM=$1
  out=$(launch_faked) || { echo "bench: $(basename "$1") did not map a window in the fake system" >&2; return 1; }
  read -r _ pid win _ <<<"$out"
  sleep 2
  before=$(cpu_ns "$pid")
  sleep "$IDLE_SECONDS"
  after=$(cpu_ns "$pid")
  "$XWIN" close-time "$win" "$pid" >/dev/null || stop "$pid"
  awk -v a="$after" -v b="$before" -v s="$IDLE_SECONDS" 'BEGIN {printf "%.4f", 100 * (a - b) / 1e9 / s}'
}
fig[cpu.off]=$(idle_cpu "$MONITOR") || exit 1
remember '{"Port":"/dev/ttyACM0"}'
fig[cpu.on]=$(idle_cpu "$MONITOR") || exit 1
fig[cpu.floor]=$(idle_cpu "$FLOOR") || exit 1
# benchmark NAME COMMAND... -- FIGURE...: the output of a benchmark, which must end well
# and print a line matching each FIGURE (a regex); otherwise the whole run fails, naming it.
benchmark() {
  local name=$1 out cmd=() figure
  shift
  while [ "$1" != -- ]; do cmd+=("$1"); shift; done
  shift
  out=$("${cmd[@]}") || { echo "bench: $name failed (exit status $?)" >&2; exit 1; }
  for figure in "$@"; do
    grep -Eq "$figure" <<<"$out" || { echo "bench: $name printed no figure matching $figure" >&2; exit 1; }
  done
  printf '%s\n' "$out"
}
number='[0-9]+\.[0-9]+'
latency=$(benchmark latency-bench "$BUILD/bench/latency-bench" 200 -- \
  "^reply-to-display p50 $number ms p99 $number ms" \
  "^disconnect-close p50 $number ms p99 $number ms") || exit 1

# A figure left empty (every start-up round failed, an idle measure that found no window)
# fails the run too, rather than printing an empty row.
for key in monitor.map floor.map monitor.rss floor.rss monitor.pss floor.pss monitor.close \
  floor.close cpu.off cpu.on cpu.floor; do
  [[ ${fig[$key]} =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "bench: no figure for $key" >&2; exit 1; }
done

row() { printf '%-46s %12s %12s %7s  %s\n' "$@"; }
row "figure (median; start-up: $(wc -l <"$T/rounds") rounds)" monitor floor ratio target
row "exec to first MapNotify (ms)" "${fig[monitor.map]}" "${fig[floor.map]}" "$(ratio "${fig[monitor.map]}" "${fig[floor.map]}")" "<= 1.15"
row "  median of the rounds' ratios" "" "" "$(printf '%.2f' "$round_ratio")" ""
row "RSS 2 s after the window is shown (KiB)" "${fig[monitor.rss]}" "${fig[floor.rss]}" "$(ratio "${fig[monitor.rss]}" "${fig[floor.rss]}")" "<= 1.15"
row "PSS 2 s after the window is shown (KiB)" "${fig[monitor.pss]}" "${fig[floor.pss]}" "$(ratio "${fig[monitor.pss]}" "${fig[floor.pss]}")" "<= 1.15"
row "CPU idle, not connected (% of a core)" "${fig[cpu.off]}" "${fig[cpu.floor]}" "-" "<= 0.1"
row "CPU idle, connected (% of a core)" "${fig[cpu.on]}" "${fig[cpu.floor]}" "-" "<= 0.1"
row "close request to process exit (ms)" "${fig[monitor.close]}" "${fig[floor.close]}" "$(ratio "${fig[monitor.close]}" "${fig[floor.close]}")" "-"
while read -r name _ p50 _ _ p99 _ n; do
  row "$name p50 / p99 (ms) $n" "$p50 / $p99" "-" "-" "$([ "$name" = reply-to-display ] && echo 'p99 < 5' || echo 'p99 < 2')"
done <<<"$latency"
echo
# zepral6n-read's slot with --all over 1, 4 and 16 simulated sensors (also run on its own:
# build/default/bench/read-slot-bench [ROUNDS [TIMEOUT_MS]]).
benchmark read-slot-bench "$BUILD/bench/read-slot-bench" "$ROUNDS" -- "every sensor answers at once +$number" || exit 1
if [ -n "$TIMELINE_BUILD" ]; then
  echo
  echo "start-up timeline, medians of $TIMELINE_RUNS runs of the bench build: each mark from the one"
  echo "before it (main: exec to main; 1 to 15: the end of each step; map: the MapNotify, which"
  echo "comes while the window is being shown; paint: the window's first paint event)"
  for name in monitor floor; do
    echo "$name"
    timeline_table "$name"
  done
fi
