#!/usr/bin/env bash
# --mqtt while another program holds the sensor's port for longer than the broker's
# keep-alive: the wait for the port is the run's one wait, so the broker is served in
# it (PINGREQs go out, the connection stays up) and a stop ends it at once.
source "$(dirname "$0")/lib.sh"
source "$HERE/mqtt_lib.sh"
fake_system
broker_config
start_broker
watch_broker
add_sensor ttyACM0 5D8A3F21 --value 235
/usr/bin/python3 "$HERE/../../support/hold_port.py" --lock "$T/dev/ttyACM0" "$T/holder.log" &
HOLDER=$!
trap 'kill "$HOLDER" 2>/dev/null; mqtt_cleanup' EXIT
wait_until 10 test -e "$T/holder.log" || fail "the holder did not take the port"

note the broker is served through a wait for the port longer than its keep-alive
start_reader --mqtt "mqtt://127.0.0.1:$BROKER_PORT" --timeout 90
wait_until 20 seen "$BRIDGE" online || fail "the reader did not connect"
connected=${EPOCHREALTIME/./}
# The client's keep-alive is 30 s; the broker gives up after 1.5 times that.
wait_until 60 'grep -q "Received PINGREQ from zepral6n-" "$T/broker/log"' ||
  fail "no PINGREQ within 60 s of the connect"
wait_until 60 '(((${EPOCHREALTIME/./} - connected) / 1000000 >= 50))' || fail "the clock stopped"
grep -q "exceeded timeout" "$T/broker/log" && fail "the broker dropped the reader during the wait"
reader_running || fail "the reader ended during the wait: $(cat "$T/err")"
[ "$(sensor_requests ttyACM0)" = 0 ] || fail "a request reached the held port"
[ "$(count_of "$BRIDGE")" = 1 ] || fail "the bridge went offline and back: $(grep "$BRIDGE" "$T/mqtt.log")"

note a stop during the wait ends the run within a second
t0=${EPOCHREALTIME/./}
kill -TERM "$READER"
wait_until 5 '! reader_running' || fail "still running 5 s after SIGTERM"
took=$(((${EPOCHREALTIME/./} - t0) / 1000))
note "ended $took ms after SIGTERM"
((took < 1000)) || fail "it took $took ms"
wait "$READER" 2>/dev/null
READER=""
echo PASS
