#!/usr/bin/env bash
# One sensor, every consumer at once: the packaged collector's command every second, an
# --mqtt run every half second and a --check every two seconds, for a minute, take turns
# at the port and every one of them gets every reading. A program that keeps the port
# (as the monitor does while connected) makes the long run's readings busy, and they are
# readings again once it lets go; a check whose port stays busy ends within its time-out.
source "$(dirname "$0")/lib.sh"
source "$HERE/mqtt_lib.sh"
fake_system
broker_config
start_broker
watch_broker
add_sensor ttyACM0 5D8A3F21 --value 235
STATE=zepral6n/5D8A3F21/state
PTY=$(readlink -f "$T/dev/ttyACM0")
mkdir -p "$T/textfile"
# in_fake NAME ARGS: the reader in the fake trees, its output in $T/NAME.out and .err,
# its exit status appended to $T/NAME.status.
in_fake() {
  local name=$1
  shift
  unshare -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" "$READ" "$@" \
    >"$T/$name.out" 2>>"$T/$name.err"
  echo $? >>"$T/$name.status"
}
statuses_other_than() { grep -cvx "$2" "$T/$1.status"; }

note a minute of the collector every second, MQTT every half second, a check every two
start_reader --mqtt "mqtt://127.0.0.1:$BROKER_PORT" --interval 0.5 --timeout 2
wait_until 20 seen "$STATE" || fail "no state from the long run"
states_before=$(count_of "$STATE")
(
  for i in $(seq 60); do
    in_fake collector --all --format prometheus --output "$T/textfile/zepral6n.prom"
    grep -q '^zepral6n_reading_ok{.*} 1$' "$T/textfile/zepral6n.prom" && echo ok >>"$T/collector.ok"
    sleep 1
  done
) &
collector=$!
(
  for i in $(seq 30); do
    in_fake check --check --timeout 2
    cat "$T/check.out" >>"$T/check.lines"
    sleep 2
  done
) &
checker=$!
wait "$collector" "$checker"
states=$(($(count_of "$STATE") - states_before))
ok_states=$(awk -v t="$STATE" '$3 == t' "$T/mqtt.log" | tail -n "$states" | grep -c '"status":"ok"')
note "collector: $(grep -cx 0 "$T/collector.status") of 60 runs ok, $(wc -l <"$T/collector.ok") files with the reading"
note "check: $(grep -cx 0 "$T/check.status") of 30 OK"
note "mqtt: $ok_states of $states states ok"
[ "$(statuses_other_than collector 0)" = 0 ] || fail "collector statuses: $(sort "$T/collector.status" | uniq -c)"
[ "$(wc -l <"$T/collector.ok")" = 60 ] || fail "the collector's file lacked the reading"
[ "$(statuses_other_than check 0)" = 0 ] || fail "check statuses: $(sort "$T/check.status" | uniq -c); $(grep -v '^ZEPRAL6N OK' "$T/check.lines" | head -3)"
[ "$ok_states" = "$states" ] || fail "$((states - ok_states)) of $states states failed"
((states >= 100)) || fail "only $states states in a minute at 0.5 s"
grep -h 'in use' "$T"/*.err "$T/check.lines" && fail "a consumer found the port in use"
reader_running || fail "the long run ended: $(cat "$T/err")"

note "the monitor connected: the long run's readings are busy, then readings again"
/usr/bin/python3 "$HERE/../../support/hold_port.py" "$PTY" "$T/holder.log" &
HOLDER=$!
trap 'kill "$HOLDER" 2>/dev/null; mqtt_cleanup' EXIT
wait_until 10 test -e "$T/holder.log" || fail "the holder did not claim the port"
line=$(($(wc -l <"$T/mqtt.log") + 1))
wait_until 20 'tail -n +$line "$T/mqtt.log" | grep -q "$STATE .*\"status\":\"busy\""' ||
  fail "no busy state while the port is held"
grep -q "in use by another program" "$T/err" || fail "the busy port was not reported: $(cat "$T/err")"

note a check of a busy port ends within its time-out and a little
t0=${EPOCHREALTIME/./}
in_fake busycheck --check --timeout 2
took=$(((${EPOCHREALTIME/./} - t0) / 1000))
note "the check took $took ms: $(cat "$T/busycheck.out")"
((took < 3000)) || fail "the check took $took ms with --timeout 2"
[ "$(tail -n 1 "$T/busycheck.status")" = 3 ] || fail "a busy check is not UNKNOWN: $(cat "$T/busycheck.status")"
grep -q "in use by another program" "$T/busycheck.out" || fail "$(cat "$T/busycheck.out")"

kill "$HOLDER"
wait "$HOLDER" 2>/dev/null
line=$(($(wc -l <"$T/mqtt.log") + 1))
wait_until 20 'tail -n +$line "$T/mqtt.log" | grep -q "$STATE .*\"status\":\"ok\""' ||
  fail "no reading once the port is let go"
echo PASS
