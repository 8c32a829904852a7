#!/usr/bin/env bash
# What Home Assistant meets on a real mosquitto across the reader's restarts: the
# device and entity named as it shows them, with the origin and expire_after; a sensor
# unplugged while the reader was killed set offline by the next run, another
# machine's sensor on the same prefix left alone; the birth message answered with the
# configs and then the states (a fake Home Assistant over paho that subscribes to a
# state only once its config has come); a config that Home Assistant deleted not
# published again until the sensor is plugged in again; serials that clean to one id,
# and two sensors with one serial, kept apart; two machines of one host name and equal
# PIDs each with a client id and bridge of their own.
source "$(dirname "$0")/lib.sh"
source "$HERE/mqtt_lib.sh"
CHECK="$PYTHON $HERE/mqtt_check.py"
$PYTHON -c 'import paho.mqtt.client' 2>/dev/null || skip "python3-paho-mqtt is not installed"
fake_system
broker_config
start_broker
watch_broker
add_sensor ttyACM0 5D8A3F21 --value 235
add_sensor ttyACM1 0042 --value 190
add_sensor ttyACM2 HALL7 --value 200
add_sensor ttyACM3 "A.1" --value 210
add_sensor ttyACM4 "A_1" --value 220
add_sensor ttyACM5 5D8A3F21 --value 230
cat >"$T/sensors.toml" <<'TOML'
[sensors.5D8A3F21]
name = "Kitchen"

[sensors.HALL7]
name = "Hall temperature"
TOML
A=zepral6n/5D8A3F21 B=zepral6n/0042
config_of() { echo "homeassistant/sensor/zepral6n_$1/temperature/config"; }
VERSION=$("$READ" --version | awk '{print $NF}')
run_args=(--mqtt "mqtt://127.0.0.1:$BROKER_PORT" --sensors "$T/sensors.toml" --timeout 0.3)
short6() { printf '%s' "$1" | sha256sum | cut -c1-6; }
A1=A_1_$(short6 A.1) TWIN=5D8A3F21_ttyACM5

note the configs as Home Assistant names them
start_reader "${run_args[@]}" --interval 0.5
wait_until 10 'seen $A/state && seen $B/state && seen zepral6n/$A1/state && seen zepral6n/$TWIN/state' ||
  fail "no states: $(cut -d' ' -f3 "$T/mqtt.log" | sort -u)"
# The table's name for the device; the entity named only when that name does not say
# it already; an unnamed sensor's device is its serial number.
for row in "5D8A3F21|5D8A3F21|Kitchen|Temperature" "HALL7|HALL7|Hall temperature|null" \
  "0042|0042|0042|Temperature" "A_1|A_1|A_1|Temperature" "$A1|A.1|A.1|Temperature" \
  "$TWIN|5D8A3F21|Kitchen|Temperature"; do
  IFS='|' read -r id serial device entity <<<"$row"
  retained "$(config_of "$id")" >"$T/config"
  $CHECK config "$id" "$serial" "$device" "$entity" "$BRIDGE" 2 "$VERSION" <"$T/config" ||
    fail "config of $id: $(cat "$T/config")"
done
grep -q "A.1.*A_1\|A_1.*A.1" "$T/err" || fail "the serials that clean alike are not named: $(cat "$T/err")"
grep -q "ttyACM0.*ttyACM5.*5D8A3F21\|ttyACM5.*ttyACM0.*5D8A3F21" "$T/err" ||
  fail "the two sensors with one serial are not named: $(cat "$T/err")"
last_of zepral6n/A_1/state | $CHECK state A_1 22 ok || fail "the state of A_1"
last_of zepral6n/$A1/state | $CHECK state A.1 21 ok || fail "the state of A.1"

note killed, a sensor unplugged, started again: the stale sensor offline
# Another machine's sensor on the same prefix, online: not this machine's to touch.
other_config=$(printf '{"availability":[{"topic":"zepral6n/OTHER/availability"},{"topic":"zepral6n/bridge/aaaaaaaaaaaa/status"}]}')
mosquitto_pub -h 127.0.0.1 -p "$WATCH_PORT" -r -q 1 -t "$(config_of OTHER)" -m "$other_config"
mosquitto_pub -h 127.0.0.1 -p "$WATCH_PORT" -r -q 1 -t zepral6n/OTHER/availability -m online
stop_reader KILL
remove_sensor ttyACM1
[ "$(retained $B/availability)" = online ] || fail "the unplugged sensor was not left online"
# A killed reader leaves the simulators' lines claimed: new sensors.
for row in "ttyACM0 5D8A3F21 235" "ttyACM2 HALL7 200" "ttyACM3 A.1 210" "ttyACM4 A_1 220" \
  "ttyACM5 5D8A3F21 230"; do
  read -r port serial value <<<"$row"
  remove_sensor "$port"
  add_sensor "$port" "$serial" --value "$value"
done
t0=${EPOCHREALTIME/./}
start_reader "${run_args[@]}" --interval 30
wait_until 10 '[ "$(retained "$BRIDGE")" = online ]' || fail "not connected: $(cat "$T/err")"
wait_until 10 '[ "$(retained $B/availability)" = offline ]' || fail "the stale sensor is still online"
note "the stale sensor online $(((${EPOCHREALTIME/./} - t0) / 1000)) ms after the start of the run"
[ "$(retained zepral6n/OTHER/availability)" = online ] || fail "another machine's sensor was set offline"
[ "$(retained $A/availability)" = online ] || fail "a sensor plugged in is not online"

note "Home Assistant's birth message: the configs, then the states"
sleep 3 # the states of the connect sent; only the birth's count
$PYTHON "$HERE/mqtt_ha.py" birth "$WATCH_PORT" homeassistant 5D8A3F21 >"$T/birth" ||
  fail "$(cat "$T/birth")"
read -r ms configs <"$T/birth"
note "the state came $ms ms after the birth message, after $configs config(s)"
((configs >= 1)) || fail "the configs did not come before the state"
reader_running || fail "the reader ended: $(cat "$T/err")"
stop_reader TERM

note a config that Home Assistant deleted stays deleted
H=zepral6n/HALL7
start_reader "${run_args[@]}" --interval 0.5
wait_until 10 '[ -n "$(retained "$(config_of HALL7)")" ] && [ "$(retained $H/availability)" = online ]' ||
  fail "not published"
mosquitto_pub -h 127.0.0.1 -p "$WATCH_PORT" -r -q 1 -t "$(config_of HALL7)" -n
mosquitto_pub -h 127.0.0.1 -p "$WATCH_PORT" -q 1 -t homeassistant/status -m online
n=$(wc -l <"$T/mqtt.log")
sleep 3 # six intervals, a birth message and the states after it
[ -z "$(retained "$(config_of HALL7)")" ] || fail "the deleted config was published again"
tail -n +"$n" "$T/mqtt.log" | awk -v t=$H/state '$3 == t' | grep -q . && fail "the deleted sensor's states go on"
[ -n "$(retained "$(config_of 5D8A3F21)")" ] || fail "the other sensors' configs went"
grep -q "HALL7: its config was deleted" "$T/err" || fail "the deletion is not said: $(cat "$T/err")"
note plugged in again: published again
remove_sensor ttyACM2
sleep 1.5 # three intervals without it
add_sensor ttyACM2 HALL7 --value 201
wait_until 10 '[ -n "$(retained "$(config_of HALL7)")" ]' || fail "not published after the replug"
wait_until 10 'last_of $H/state | $CHECK state HALL7 20.1 ok "Hall temperature" >/dev/null' ||
  fail "no state after the replug"
stop_reader TERM

note two machines of one host name with equal PIDs: a client id and bridge each
other_etc=$T/other/etc
mkdir -p "$other_etc"
openssl rand -hex 16 >"$other_etc/machine-id"
OTHER_BRIDGE=zepral6n/bridge/$(machine_hash "$other_etc/machine-id")/status
[ "$OTHER_BRIDGE" != "$BRIDGE" ] || fail "the test's machine ids are alike"
: >"$T/err1"
: >"$T/err2"
# Each in a PID namespace of its own, as in two containers: the same PID.
unshare -p -f -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" "$READ" \
  "${run_args[@]}" --interval 0.5 2>"$T/err1" &
first=$!
wait_until 10 '[ "$(retained "$BRIDGE")" = online ]' || fail "the first is not connected: $(cat "$T/err1")"
cp "$other_etc/machine-id" "$T/etc/machine-id"
unshare -p -f -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" "$READ" \
  "${run_args[@]}" --interval 0.5 --mqtt-topic other \
  --mqtt-discovery-prefix other-ha 2>"$T/err2" &
second=$!
wait_until 10 '[ "$(retained other/bridge/$(machine_hash "$other_etc/machine-id")/status)" = online ]' ||
  fail "the second is not connected: $(cat "$T/err2")"
sleep 2
# unshare's child is the reader.
kill -TERM "$(pgrep -P $first)" "$(pgrep -P $second)"
wait $first $second
grep -h "connection lost" "$T/err1" "$T/err2" && fail "one took the other's client id"
grep -q "already connected\|taken over" "$T/broker/log" && fail "the broker kicked one off: $(grep -i 'already' "$T/broker/log")"
echo PASS
