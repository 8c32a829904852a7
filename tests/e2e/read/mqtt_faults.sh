#!/usr/bin/env bash
# The faults a long run lives through, against a real mosquitto: the broker down at
# the start and restarted during the run (readings go on; discovery, availability and
# states come back without a restart of the reader), SIGKILL (the broker delivers the
# last will), the broker frozen (readings go on; a stop waits a bounded time for it);
# readings taken while the broker is away are not queued: of those, only
# the latest is published once it is back. And a wrong password (the reader goes on trying, one stderr line, the
# password in no output and not on its command line).
source "$(dirname "$0")/lib.sh"
source "$HERE/mqtt_lib.sh"
fake_system
broker_config login
add_sensor ttyACM0 5D8A3F21 --value 235
A=zepral6n/5D8A3F21
CONFIG=homeassistant/sensor/zepral6n_5D8A3F21/temperature/config
URL="mqtt://reader@127.0.0.1:$BROKER_PORT"
all_back() {
  [ -n "$(retained $CONFIG)" ] && [ "$(retained $A/availability)" = online ] &&
    [ "$(retained "$BRIDGE")" = online ] && seen $A/state
}
lines_with() { grep -c "$1" "$T/err"; }
# queued_since LINE EPOCH: how many states from line LINE of the log on were readings
# taken before EPOCH, once a few more intervals have passed.
queued_since() {
  sleep 1.5
  tail -n +"$1" "$T/mqtt.log" | awk -v t=$A/state '$3 == t' | cut -d' ' -f4- |
    $PYTHON "$HERE/mqtt_check.py" older "$2"
}
# broker_back LINE WHEN: the broker started and watched; everything is published again,
# and of the readings taken while it was away (the log's from line LINE on) at most the
# latest.
broker_back() {
  local up=$EPOCHREALTIME t0 queued
  start_broker
  t0=${EPOCHREALTIME/./}
  watch_broker
  wait_until 70 all_back || fail "not published after $2"
  note "published $((((${EPOCHREALTIME/./} - t0) / 1000))) ms after $2"
  queued=$(queued_since "$1" "$up")
  ((queued <= 1)) || fail "$queued readings from before $2 were published"
}
readings_go_on() {
  local requests
  requests=$(sensor_requests ttyACM0)
  wait_until 20 '(($(sensor_requests ttyACM0) >= requests + 3))' || fail "readings stopped"
}

note a password file that others can read is refused
cp "$T/password" "$T/open-password"
chmod 0644 "$T/open-password"
run_read_in_fake_system --mqtt "$URL" --mqtt-password-file "$T/open-password"
[ "$STATUS" = 1 ] || fail "exit status $STATUS"
grep -q "open-password: readable by others (mode 0644)" "$T/err" || fail "$(cat "$T/err")"
grep -qF "$(cat "$T/password")" "$T/out" "$T/err" && fail "the password was written"

note the broker down at the start, then up
start_reader --mqtt "$URL" --mqtt-password-file "$T/password" --interval 0.5 --timeout 0.3
wait_until 10 'grep -q "cannot connect: Connection refused" "$T/err"' || fail "no failure reported"
wait_until 10 'grep -q "^rx 7e 47" "$T/ttyACM0.out"' || fail "no readings while the broker is down"
broker_back 1 "the broker came up"
[ "$(lines_with "cannot connect")" = 1 ] || fail "the failure was reported more than once: $(cat "$T/err")"

note the broker restarted: everything again, the reader not restarted
kill "$WATCH_PID"
WATCH_PID=""
stop_broker
wait_until 10 'grep -q "connection lost" "$T/err"' || fail "the loss was not reported: $(cat "$T/err")"
readings_go_on
broker_back $(($(wc -l <"$T/mqtt.log") + 1)) "the restart"
reader_running || fail "the reader ended"

note the broker frozen: the readings go on
kill -STOP "$BROKER_PID"
readings_go_on
kill -CONT "$BROKER_PID"

note SIGKILL: the broker publishes the last will
t0=${EPOCHREALTIME/./}
stop_reader KILL
wait_until 20 '[ "$(last_of "$BRIDGE")" = offline ]' || fail "no last will"
note "the will came $((((${EPOCHREALTIME/./} - t0) / 1000))) ms after SIGKILL"

# The killed reader's claim on the port went with it, as on a real port: the next
# reader takes the same sensor.
wait_until 20 '[ "$(grep "^line " "$T/ttyACM0.out" | tail -n 1 | grep -c exclusive=0)" = 1 ]' ||
  fail "the killed reader's claim outlived it: $(grep "^line " "$T/ttyACM0.out" | tail -n 1)"

note SIGTERM while the broker is frozen: the wait for it is bounded
start_reader --mqtt "$URL" --mqtt-password-file "$T/password" --interval 0.5 --timeout 0.3
wait_until 10 '[ "$(last_of "$BRIDGE")" = online ]' || fail "not connected: $(cat "$T/err")"
kill -STOP "$BROKER_PID"
t0=${EPOCHREALTIME/./}
stop_reader TERM
took=$(((${EPOCHREALTIME/./} - t0) / 1000))
kill -CONT "$BROKER_PID"
note "ended $took ms after SIGTERM"
# About a second of it is the wait for the broker; the rest a generous margin for a
# loaded machine (a stop that waited for the broker to come back would be ended by the
# cap of its wait, 30 s).
((took <= 15000)) || fail "took $took ms to end"

note a wrong password: one line, and the reader goes on trying
(umask 077; openssl rand -hex 16 >"$T/wrong-password")
start_reader --mqtt "$URL" --mqtt-password-file "$T/wrong-password" --interval 0.5 --timeout 0.3
wait_until 10 'grep -q "login refused" "$T/err"' || fail "the refusal was not reported: $(cat "$T/err")"
before=$(grep -c "not authorised" "$T/broker/log")
wait_until 10 '(($(grep -c "not authorised" "$T/broker/log") >= before + 2))' ||
  fail "the reader stopped trying: $(tail "$T/broker/log")"
reader_running || fail "the reader ended: $(cat "$T/err")"
[ "$(lines_with "login refused")" = 1 ] || fail "more than one line: $(cat "$T/err")"
[ "$(wc -l <"$T/err")" = 1 ] || fail "other lines: $(cat "$T/err")"
tr '\0' ' ' <"/proc/$READER/cmdline" >"$T/cmdline"
for secret in "$(cat "$T/wrong-password")" "$(cat "$T/password")"; do
  grep -qF -- "$secret" "$T/out" "$T/err" "$T/cmdline" "$T/mqtt.log" && fail "a password was written"
done
stop_reader TERM
echo PASS
