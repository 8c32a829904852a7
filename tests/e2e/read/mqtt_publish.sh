#!/usr/bin/env bash
# Simulated sensors published to a real mosquitto: the retained discovery config of
# each, parsed as JSON with every key Home Assistant reads, and states with the
# readings, names and offsets from the sensor table; a table sensor that is not plugged
# in offline; a sensor without a serial number skipped with one line; availability
# offline from the next reading after an unplug and after a silent sensor's time-out, and
# back with the readings after the replug, and offline for a reply that is not a
# reading; availability published when it changes; SIGTERM publishes every sensor and the
# bridge offline before the process ends by it.
source "$(dirname "$0")/lib.sh"
source "$HERE/mqtt_lib.sh"
CHECK="$PYTHON $HERE/mqtt_check.py"
fake_system
broker_config
start_broker
watch_broker
add_sensor ttyACM0 5D8A3F21 --value 235
add_sensor ttyACM1 "A1/0007" --value 190
add_sensor ttyACM2 "" --value 200
A=zepral6n/5D8A3F21 B=zepral6n/A1_0007 GONE=zepral6n/F-99
cat >"$T/sensors.toml" <<'TOML'
[sensors.5D8A3F21]
name = "Server room"
offset = -0.4

[sensors."A1/0007"]
offset = 0.25

[sensors.F-99]
name = "Freezer"
TOML

note discovery, availability and states
# A time-out that a loaded machine's answering sensors keep to.
start_reader --mqtt "mqtt://127.0.0.1:$BROKER_PORT" --sensors "$T/sensors.toml" --interval 1 \
  --timeout 0.8
wait_until 20 'seen $A/state && seen $B/state' || fail "no states"
# The config of each: its topic id, its serial number and its device's name.
# Unnamed, the device is named by its serial number; expire_after is two intervals and
# the time-out, whole seconds up (2 x 1 + 0.8: 3).
VERSION=$("$READ" --version | awk '{print $NF}')
for row in "5D8A3F21|5D8A3F21|Server room" "A1_0007|A1/0007|A1/0007" "F-99|F-99|Freezer"; do
  IFS='|' read -r id serial name <<<"$row"
  retained "homeassistant/sensor/zepral6n_$id/temperature/config" >"$T/config"
  $CHECK config "$id" "$serial" "$name" Temperature "$BRIDGE" 3 "$VERSION" <"$T/config" ||
    fail "config of $id: $(cat "$T/config")"
done
last_of $A/state | $CHECK state 5D8A3F21 23.1 ok "Server room" || fail "state of A"
last_of $B/state | $CHECK state A1/0007 19.3 ok || fail "state of B"
[ "$(retained $GONE/availability)" = offline ] || fail "the table sensor not plugged in is not offline"
last_of $GONE/state | $CHECK state F-99 null noport Freezer || fail "state of the missing sensor"
[ "$(retained $A/availability)" = online ] || fail "A is not online"
[ "$(retained $B/availability)" = online ] || fail "B is not online"
[ "$(retained "$BRIDGE")" = online ] || fail "the bridge is not online"
[ "$(grep -c ttyACM2 "$T/err")" = 1 ] || fail "the sensor without a serial number: $(cat "$T/err")"
grep -q "ttyACM2: no USB serial number" "$T/err" || fail "$(cat "$T/err")"
[ "$(awk '$3 ~ /^zepral6n\// && $3 !~ /bridge/' "$T/mqtt.log" | cut -d' ' -f3 | sort -u | cut -d/ -f2 | sort -u | tr '\n' ' ')" = "5D8A3F21 A1_0007 F-99 " ] ||
  fail "topics of other sensors: $(cut -d' ' -f3 "$T/mqtt.log" | sort -u)"

note unplugged: offline from the next reading on
# Of the readings after the unplug, only the one under way then may still be published.
remove_sensor ttyACM1
t0=${EPOCHREALTIME/./} from=$(($(wc -l <"$T/mqtt.log") + 1))
wait_until 20 'seen $B/availability offline' || fail "B is not offline"
note "offline $(((${EPOCHREALTIME/./} - t0) / 1000)) ms after the unplug"
(($(ok_before_offline "$from" "$B") <= 1)) ||
  fail "$(ok_before_offline "$from" "$B") readings of B published after the unplug"
last_of $B/state | $CHECK state A1/0007 null noport || fail "state of B when gone"

note plugged in again
add_sensor ttyACM1 "A1/0007" --value 191
wait_until 20 '[ "$(last_of $B/availability)" = online ]' || fail "B is not back online"
wait_until 20 'last_of $B/state | $CHECK state A1/0007 19.4 ok >/dev/null' || fail "no state of B again"

note a silent sensor: offline after its time-out
sensor_do ttyACM0 "silent on"
t0=${EPOCHREALTIME/./} from=$(($(wc -l <"$T/mqtt.log") + 1))
wait_until 20 'seen $A/availability offline' || fail "A is not offline"
note "offline $(((${EPOCHREALTIME/./} - t0) / 1000)) ms after the sensor fell silent"
(($(ok_before_offline "$from" "$A") <= 1)) ||
  fail "$(ok_before_offline "$from" "$A") readings of A published after it fell silent"
last_of $A/state | $CHECK state 5D8A3F21 null timeout "Server room" || fail "state of A when silent"
sensor_do ttyACM0 "silent off"
wait_until 20 '[ "$(last_of $A/availability)" = online ]' || fail "A is not back online"

note a reply that is not a reading: offline, and back with the next reading
n=$(count_of $A/availability)
sensor_do ttyACM0 "value 12a4"
wait_until 20 '[ "$(last_of $A/availability)" = offline ]' || fail "A is not offline"
last_of $A/state | $CHECK state 5D8A3F21 null err "Server room" || fail "state of A with a bad reply"
sensor_do ttyACM0 "value 236"
wait_until 20 '[ "$(last_of $A/availability)" = online ]' || fail "A is not back online"
wait_until 20 'last_of $A/state | $CHECK state 5D8A3F21 23.2 ok "Server room" >/dev/null' || fail "no state of A again"
# Published when it changes, not with every reading.
[ "$(count_of $A/availability)" = $((n + 2)) ] || fail "availability: $(count_of $A/availability) messages"
reader_running || fail "the reader ended: $(cat "$T/err")"

note SIGTERM: offline published, then death by the signal
t0=${EPOCHREALTIME/./}
stop_reader TERM
took=$(((${EPOCHREALTIME/./} - t0) / 1000))
note "ended $took ms after SIGTERM"
[ "$STATUS" = 143 ] || fail "exit status $STATUS, not death by SIGTERM"
# At once, with room for a loaded machine.
((took <= 10000)) || fail "took $took ms to end"
[ "$(retained $A/availability)" = offline ] || fail "A is not offline at the end"
[ "$(retained $B/availability)" = offline ] || fail "B is not offline at the end"
[ "$(retained "$BRIDGE")" = offline ] || fail "the bridge is not offline at the end"
echo PASS
