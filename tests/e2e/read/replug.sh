#!/usr/bin/env bash
# A sensor pulled out during a run until stopped, for node_exporter's textfile collector:
# the file says so from the next reading on, the run goes on, and once a sensor is plugged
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
# Every reading replaces the file: a new file (inode and time) is a new reading. Of
# those after the unplug, only the one under way then may still say 1.
written() { stat -c '%i %.9Y' "$FILE" 2>/dev/null; }
failure_shown() {
  local now
  now=$(written)
  if [ "$now" != "$LAST" ]; then
    LAST=$now
    ok_is 1 && SAID_OK=$((SAID_OK + 1))
  fi
  ok_is 0
}
sim unplug
unplugged=${EPOCHREALTIME/./} LAST=$(written) SAID_OK=0
wait_until 20 failure_shown || fail "the file still says: $(cat "$FILE")"
note "the failure showed $(((${EPOCHREALTIME/./} - unplugged) / 1000)) ms after the unplug"
((SAID_OK <= 1)) || fail "$SAID_OK readings after the unplug still said the sensor was read"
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
wait_ended 20 "$pid"
STATUS=$?
[ "$STATUS" = 143 ] || fail "exit status $STATUS (not ended by SIGTERM)"
echo PASS
