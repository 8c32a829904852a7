#!/usr/bin/env bash
# The MQTT publisher as systemd runs it: the packaged service, with every line of its
# sandbox, started by a real systemd, PID 1 of namespaces of its own over this machine's
# root with the package laid over it (as the collector's service test does), and
# configured as its comment says: /etc/zepral6n/mqtt.conf naming a real mosquitto on
# 127.0.0.1 that needs a login, the password in /etc/zepral6n/mqtt-password. The sensors
# are the collector's two simulated ones; a drop-in lets the service open their device
# class. Checked: the sensors and the bridge online on the broker with the readings,
# the password on no command line and in no log, and a stop that publishes offline and
# leaves the service inactive, not failed; then the same without a login (no USER@, no
# password file), against the broker's anonymous listener. Skips where systemd cannot run here as PID 1.
source "$(dirname "$0")/../e2e/read/lib.sh"
source "$HERE/mqtt_lib.sh"
source "$(dirname "$0")/collector_sensors.sh"
source "$(dirname "$0")/systemd_container.sh"
: "${DEB:?}"
[ -x /lib/systemd/systemd ] || skip "systemd is not installed"
command -v nsenter >/dev/null || skip "nsenter is not installed"
fake_system
broker_config login
start_broker
watch_broker
dpkg-deb -x "$DEB" "$T/up" || fail "cannot unpack the package"
unit=zepral6n-read-mqtt.service
[ -f "$T/up/usr/lib/systemd/system/$unit" ] || fail "the package has no $unit"
mkdir -p "$T/up/etc/systemd/system/$unit.d" "$T/up/etc/zepral6n"
printf '[Service]\nDeviceAllow=char-pts rw\n' >"$T/up/etc/systemd/system/$unit.d/simulated.conf"
printf 'MQTT_URL=mqtt://reader@127.0.0.1:%s\nMQTT_OPTIONS=--interval 1 --timeout 0.5\n' \
  "$BROKER_PORT" >"$T/up/etc/zepral6n/mqtt.conf"
install -m 0600 "$T/password" "$T/up/etc/zepral6n/mqtt-password"
cp "$T/etc/machine-id" "$T/up/etc/machine-id"

collector_sensors

trap 'stop_container; mqtt_cleanup' EXIT
start_container "$unit"
prop() { in_container systemctl show "$unit" -p "$1" --value; }
journal() { in_container journalctl -b -u "$unit" --no-pager -o cat 2>&1; }

A=zepral6n/5D8A3F21
wait_until 60 'seen $A/state && [ "$(retained "$BRIDGE")" = online ]' ||
  fail "nothing published: $(prop ActiveState) $(prop Result); $(journal | tail -n 20)"
[ "$(prop ActiveState)" = active ] || fail "the service is $(prop ActiveState)"
last_of $A/state | $PYTHON "$HERE/mqtt_check.py" state 5D8A3F21 23.5 ok || fail "the state"
[ "$(retained $A/availability)" = online ] || fail "the sensor is not online"
[ -n "$(retained homeassistant/sensor/zepral6n_5D8A3F21/temperature/config)" ] || fail "no config"
main=$(prop MainPID)
in_container cat "/proc/$main/cmdline" | tr '\0' ' ' >"$T/cmdline"
grep -q -- "--mqtt-password-file /run/credentials/$unit/mqtt-password" "$T/cmdline" ||
  fail "not the credential: $(cat "$T/cmdline")"

note stopped: offline published, the service inactive
in_container systemctl stop "$unit"
[ "$(prop ActiveState) $(prop Result)" = "inactive success" ] ||
  fail "after the stop: $(prop ActiveState) $(prop Result); $(journal | tail -n 20)"
[ "$(retained $A/availability)" = offline ] || fail "the sensor is not offline"
[ "$(retained "$BRIDGE")" = offline ] || fail "the bridge is not offline"
journal >"$T/journal"
grep -qF -- "$(cat "$T/password")" "$T/cmdline" "$T/journal" "$T/mqtt.log" && fail "the password was written"

note a broker without a login: no USER@, no password file
in_container sh -c "printf 'MQTT_URL=mqtt://127.0.0.1:%s\nMQTT_OPTIONS=--interval 1 --timeout 0.5\n' $WATCH_PORT \
  >/etc/zepral6n/mqtt.conf && rm /etc/zepral6n/mqtt-password"
: >"$T/mqtt.log"
in_container systemctl start "$unit"
wait_until 60 'seen $A/state && [ "$(retained "$BRIDGE")" = online ]' ||
  fail "nothing published without a login: $(prop ActiveState) $(prop Result); $(journal | tail -n 20)"
[ "$(prop ActiveState)" = active ] || fail "the service is $(prop ActiveState)"
in_container cat "/proc/$(prop MainPID)/cmdline" | tr '\0' ' ' >"$T/cmdline"
grep -q -- "--mqtt-password-file" "$T/cmdline" && fail "a password file without one: $(cat "$T/cmdline")"
in_container systemctl stop "$unit"
[ "$(prop ActiveState) $(prop Result)" = "inactive success" ] ||
  fail "after the stop: $(prop ActiveState) $(prop Result)"
echo PASS
