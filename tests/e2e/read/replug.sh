#!/usr/bin/env bash
# A sensor pulled out during a run until stopped, for node_exporter's textfile collector:
# the file says so within two intervals, the run goes on, and once a sensor is plugged
# in again on the same path its readings come back without a restart. The time stamp
# gauge is the time of the reading, for the staleness alert once a run has ended.
source "$(dirname "$0")/lib.sh"
LINK=$T/sensor
SIM_LINK=$LINK start_sim --value 235
mkdir "$T/textfile"
FILE=$T/textfile/zepral6n.prom
ok_is() { grep -qx "zepral6n_reading_ok{serial=\"\",name=\"\",port=\"$LINK\"} $1" "$FILE" 2>/dev/null; }

note a reading, stamped with its time
before=$EPOCHREALTIME
"$READ" --port "$LINK" --count 0 --interval 1 --format prometheus --output "$FILE" \
  >"$T/out" 2>"$T/err" &
pid=$!
trap 'kill "$pid" 2>/dev/null; cleanup' EXIT
wait_until 10 ok_is 1 || fail "no reading: $(cat "$FILE")"
after=$EPOCHREALTIME
exported "$T/textfile"
expect_exported "$LINK" 23.5 ok || fail "$(cat "$T/exported")"
stamp=$(awk '$1 ~ /^zepral6n_reading_timestamp_seconds/ {print $2}' "$T/exported")
awk -v t="$stamp" -v b="$before" -v a="$after" 'BEGIN {exit !(t >= b - 0.001 && t <= a)}' ||
  fail "time stamp $stamp, not between $before and $after"

note unplugged
sim unplug
unplugged=${EPOCHREALTIME/./}
wait_until 10 ok_is 0 || fail "the file still says: $(cat "$FILE")"
took=$(((${EPOCHREALTIME/./} - unplugged) / 1000))
((took <= 2000)) || fail "the failure took $took ms to show, more than two intervals"
kill -0 "$pid" 2>/dev/null || fail "the run ended"
exported "$T/textfile"
expect_exported "$LINK" - noport || fail "$(cat "$T/exported")"
grep -Eq "^zepral6n-read: (open )?$LINK: " "$T/err" || fail "the failure was not reported: $(cat "$T/err")"

note plugged in again
# The simulator gone and another one started: a new terminal, linked at the same path.
quit_sim "$SIMFD" "$SIM_PID"
exec {SIMFD}>&-
mv "$T/sim.out" "$T/sim1.out"
rm "$T/sim.in"
SIM_LINK=$LINK start_sim --value 240
wait_until 10 ok_is 1 || fail "the new sensor is not read: $(cat "$FILE")"
kill -0 "$pid" 2>/dev/null || fail "the run ended"
exported "$T/textfile"
expect_exported "$LINK" 24 ok || fail "$(cat "$T/exported")"
kill -TERM "$pid"
wait "$pid"
STATUS=$?
[ "$STATUS" = 143 ] || fail "exit status $STATUS (not ended by SIGTERM)"
echo PASS
