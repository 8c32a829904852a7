# Shared set-up of the tests of zepral6n-read: the real program against the simulated
# sensor on a pseudo-terminal, and, for the runs that look for the sensor themselves,
# fake /dev and /sys/class/tty trees bound over the real ones in a private mount
# namespace, so that only the simulated sensor is ever opened. Sourced by each test;
# BUILD is the build directory.
set -uo pipefail

: "${BUILD:?BUILD must name the build directory}"
READ=$BUILD/zepral6n-read
SIM=$BUILD/tools/sensor-sim
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
PYTHON=/usr/bin/python3
source "$HERE/../../support/fake_system.sh"

T=$(mktemp -d /tmp/zepral-read.XXXXXX)
SIM_PID="" PORT=""
declare -A SENSOR_PID=() SENSOR_FD=()

cleanup() {
  end_jobs
  rm -rf "$T"
}
trap cleanup EXIT

dump_logs() {
  for f in "$T"/out "$T"/err "$T"/sim.out; do
    [ -f "$f" ] && { echo "== $(basename "$f")"; tail -n 20 "$f"; }
  done
}

# command_sim FD LOG COMMAND: sends a command to the simulator on FD and waits until it
# has carried it out, as its log LOG says.
SYNCS=0
command_sim() {
  local fd=$1 log=$2
  SYNCS=$((SYNCS + 1))
  printf '%s\nsync %d\n' "$3" "$SYNCS" >&"$fd"
  wait_until 20 'grep -qx "sync $SYNCS" "$log"' ||
    fail "the simulator did not carry out \"$3\" within 20 s ($log)"
}
# quit_sim FD PID: ends the simulator, without a sync, which would find it gone.
quit_sim() {
  echo quit >&"$1"
  wait_ended 20 "$2"
}
# requests_in LOG: how many requests the simulator of that log has seen.
requests_in() { grep -c '^rx 7e 47' "$1"; }
sim() { command_sim "$SIMFD" "$T/sim.out" "$*"; }
sim_requests() { requests_in "$T/sim.out"; }

# Runs the program; its standard output and error land in $T/out and $T/err, and
# STATUS is its exit status. A run is given a minute, far more than any here takes.
RUN_CAP=60
run_read() {
  timeout -k 10 "$RUN_CAP" "$READ" "$@" >"$T/out" 2>"$T/err"
  STATUS=$?
  ran_within_cap "$@"
}
ran_within_cap() {
  [ "$STATUS" != 124 ] && [ "$STATUS" != 137 ] || fail "zepral6n-read $* did not end within $RUN_CAP s"
}

# The fake trees: /dev with the few nodes a process expects, /sys/class/tty empty.
# Ports are added with usb_port.
fake_system() {
  [ "$(id -u)" -eq 0 ] || skip "needs root for a private mount namespace"
  command -v unshare >/dev/null || skip "unshare is not installed"
  fake_trees
}
# usb_port NAME VENDOR PRODUCT: a /dev entry that sysfs describes as a USB port.
usb_port() {
  sysfs_usb_port "$@"
  [ -e "$T/dev/$1" ] || : >"$T/dev/$1"
}

# add_sensor NAME SERIAL [SIMULATOR OPTIONS]: a simulated sensor of its own at
# /dev/NAME in the fake trees, with that USB serial number ("" for none); its log is
# $T/NAME.out, sensor_do NAME COMMAND has it carry out a command.
add_sensor() {
  local name=$1 serial=$2 fd
  shift 2
  sysfs_usb_port "$name" 0483 a26a usb "$serial"
  mkfifo "$T/$name.in"
  "$SIM" --link "$T/dev/$name" "$@" <"$T/$name.in" >"$T/$name.out" 2>&1 &
  SENSOR_PID[$name]=$!
  exec {fd}>"$T/$name.in"
  SENSOR_FD[$name]=$fd
  wait_until 20 test -s "$T/$name.out" || fail "the simulator of $name did not start within 20 s"
}
sensor_do() { command_sim "${SENSOR_FD[$1]}" "$T/$1.out" "$2"; }
# remove_sensor NAME: unplugged, gone from /dev and from sysfs.
remove_sensor() {
  local fd=${SENSOR_FD[$1]}
  quit_sim "$fd" "${SENSOR_PID[$1]}"
  unset "SENSOR_PID[$1]"
  exec {fd}>&-
  mv "$T/$1.out" "$T/$1.out.removed"
  rm -rf "$T/dev/$1" "$T/tty/$1" "$T/$1.in"
}
sensor_requests() { requests_in "$T/$1.out"; }

# Runs the program with the fake trees over /dev and /sys/class/tty, as run_read does.
run_read_in_fake_system() {
  timeout -k 10 "$RUN_CAP" unshare -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" \
    "$READ" "$@" >"$T/out" 2>"$T/err"
  STATUS=$?
  ran_within_cap "$@"
}

# expect STATUS OUT_REGEX ERR_REGEX: the last run's exit status, and its whole standard
# output and error, each matched line by line against the regexes given as lines
# ("" for nothing at all).
expect() {
  local status=$1 out=$2 err=$3
  [ "$STATUS" = "$status" ] || fail "exit status $STATUS, not $status"
  matches "$T/out" "$out" || fail "standard output is not as expected: $(cat "$T/out")"
  matches "$T/err" "$err" || fail "standard error is not as expected: $(cat "$T/err")"
}
matches() {
  local file=$1 want=$2
  if [ -z "$want" ]; then
    [ ! -s "$file" ]
    return
  fi
  [ "$(wc -l <"$file")" = "$(printf '%s\n' "$want" | wc -l)" ] || return 1
  paste -d '\n' "$file" <(printf '%s\n' "$want") | while IFS= read -r got && IFS= read -r re; do
    [[ $got =~ ^$re$ ]] || exit 1
  done
}

# exported DIR: what node_exporter's textfile collector exports from the *.prom files
# in DIR (their samples, one a line), into $T/exported; a file that it rejects fails
# the test.
exported() {
  $PYTHON "$HERE/node_exporter.py" scrape "$1" >"$T/exported" 2>"$T/exported.err"
  case $? in
    0) ;;
    77) skip "$(cat "$T/exported.err")" ;;
    *) fail "$(cat "$T/exported.err")" ;;
  esac
}
# expect_exported PORT CELSIUS STATUS: $T/exported is one reading of PORT (no serial
# number known, so the port is its identity) with STATUS (ok, err, timeout, noport):
# zepral6n_reading_ok, the status as a state set, a time stamp, the port's info, the one
# sensor found, the failed readings, when the file was written, and the temperature
# CELSIUS ("-" for none), in the collector's order.
expect_exported() {
  local labels="name=\"\",port=\"$1\",serial=\"\"" want s
  want="zepral6n_last_write_timestamp_seconds [0-9.e+]+"
  want+=$'\n'"zepral6n_reading_ok\\{$labels\\} $([ "$3" = ok ] && echo 1 || echo 0)"
  for s in busy err missing noport ok timeout; do
    want+=$'\n'"zepral6n_reading_status\\{$labels,status=\"$s\"\\} $([ "$3" = "$s" ] && echo 1 || echo 0)"
  done
  want+=$'\n'"zepral6n_reading_timestamp_seconds\\{$labels\\} [0-9.e+]+"
  want+=$'\n'"zepral6n_readings_failed $([ "$3" = ok ] && echo 0 || echo 1)"
  want+=$'\n'"zepral6n_sensor_info\\{$labels\\} 1"$'\n'"zepral6n_sensors_found 1"
  [ "$2" != - ] && want+=$'\n'"zepral6n_temperature_celsius\\{$labels\\} $2"
  matches "$T/exported" "$want"
}

STAMP='[0-9]{2}\.[0-9]{2}\.[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}'
RFC3339='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}'
USAGE='Usage: zepral6n-read \[--port PATH \| --serial TEXT \| --name NAME \| --all\].*'
