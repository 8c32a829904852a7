#!/usr/bin/env bash
# The packaged alerting rules (data/prometheus/zepral6n-alerts.rules.yml): promtool
# accepts them, and each fires for its fault, after its for:, and no other does; none
# fires while all is well. What they are tested on is real: the reader's own files,
# written as the collector writes them (--all, the prometheus format, one file) from
# simulated sensors in the fake /dev and /sys trees, each directory scraped by
# node_exporter and turned into a minute-by-minute history for `promtool test rules`
# (tests/e2e/read/alert_rules.py).
source "$(dirname "$0")/lib.sh"
fake_system
RULES=$HERE/../../../data/prometheus/zepral6n-alerts.rules.yml
command -v promtool >/dev/null || skip "promtool is not installed (prometheus)"

note promtool accepts the rules
promtool check rules "$RULES" >"$T/check" 2>&1 || fail "promtool check rules: $(cat "$T/check")"

add_sensor ttyACM0 5D8A3F21 --value 235
add_sensor ttyACM1 "" --value 218
add_sensor ttyACM2 X-1 --value 240
S=$T/sensors.toml
printf '[sensors.5D8A3F21]\nname = "Server room"\n' >"$S"
printf '[sensors.5D8A3F21]\nname = "Server room"\n[sensors."A1-0007"]\nname = "Freezer"\n' \
  >"$T/missing.toml"
D=$T/states
# state NAME EXIT [OPTIONS]: the directory $D/NAME with the file that the collector's
# reading writes with those options, which ends with status EXIT.
state() {
  local name=$1 status=$2
  shift 2
  mkdir -p "$D/$name"
  run_read_in_fake_system --all --format prometheus --output "$D/$name/zepral6n.prom" "$@"
  [ "$STATUS" = "$status" ] || fail "$name: exit status $STATUS, not $status: $(cat "$T/err")"
}

note the files of the collector, as sensors fail
state healthy 0 --sensors "$S"
sensor_do ttyACM1 "silent on"
state timeout 3 --sensors "$S" --timeout 0.5
sensor_do ttyACM1 "silent off"
sensor_do ttyACM0 "value 12a4"
state err 4 --sensors "$S"
sensor_do ttyACM0 "value 300"
state warm 0 --sensors "$S"
sensor_do ttyACM0 "value 50"
state cold 0 --sensors "$S"
sensor_do ttyACM0 "value 235"
state missing 2 --sensors "$T/missing.toml"
# The service line without --all: several sensors, and none chosen.
mkdir -p "$D/several"
run_read_in_fake_system --sensors "$S" --format prometheus --output "$D/several/zepral6n.prom"
[ "$STATUS" = 2 ] || fail "several: exit status $STATUS: $(cat "$T/err")"

# Another program holds the server room's port for the whole wait.
"$PYTHON" "$HERE/../../support/hold_port.py" --lock "$T/dev/ttyACM0" "$T/held" &
holder=$!
wait_until 20 test -e "$T/held" || fail "the holder did not take the port within 20 s"
state busy 2 --sensors "$S" --timeout 0.5
kill -TERM "$holder"
wait "$holder"
busy='serial="5D8A3F21",name="Server room",status='
grep -qx "zepral6n_reading_status{${busy}\"busy\"} 1" "$D/busy/zepral6n.prom" ||
  fail "the held port is not busy: $(cat "$D/busy/zepral6n.prom")"

# A file that node_exporter rejects: a line that is no sample after the reader's.
mkdir -p "$D/broken" "$D/empty"
{ cat "$D/healthy/zepral6n.prom"; echo 'zepral6n_readings_failed{'; } >"$D/broken/zepral6n.prom"
remove_sensor ttyACM2
state gone 0 --sensors "$S"
remove_sensor ttyACM0
remove_sensor ttyACM1
state none 2 --sensors /dev/null

note the rules on them
# The scrape's target labels, which alert_rules.py gives every series.
on=sensors:9100 target='job=node | instance=sensors:9100'
room="serial=5D8A3F21 | name=Server room | $target"
cat >"$T/cases" <<EOF
case | healthy | $D/healthy*30
case | no reply | $D/timeout*10
fires | 0 | ZepralReadingFailed | Sensor (/dev/ttyACM1) on $on gives no reading | port=/dev/ttyACM1 | $target
case | not a reading | $D/err*10
fires | 0 | ZepralReadingFailed | Sensor Server room (5D8A3F21) on $on gives no reading | $room
case | busy | $D/busy*15
fires | 0 | ZepralSensorBusy | Sensor Server room (5D8A3F21) on $on is in use by another program | $room
case | a table sensor missing | $D/missing*10
fires | 0 | ZepralTableSensorMissing | Sensor Freezer (A1-0007) on $on is not plugged in | serial=A1-0007 | name=Freezer | $target
case | a sensor gone | $D/healthy*20 $D/gone*10
fires | 20 | ZepralSensorGone | Sensor (X-1) on $on has gone | serial=X-1 | $target
case | several sensors, none chosen | $D/several*10
fires | 0 | ZepralNoSensorRead | zepral6n-read on $on reads no sensor | $target
case | no sensor at all | $D/none*10
fires | 0 | ZepralNoSensorRead | zepral6n-read on $on reads no sensor | $target
case | never written | $D/empty*10
fires | 0 | ZepralNoFile | No zepral6n-read file is exported
case | removed | $D/healthy*5 $D/empty*10
fires | 5 | ZepralNoFile | No zepral6n-read file is exported
case | no longer rewritten | $D/healthy*5 $D/healthy=10
fires | 9 | ZepralFileStale | The zepral6n-read file on $on has not been written for 5m 0s | $target
case | unreadable | $D/healthy*5 $D/broken*10
fires | 5 | ZepralFileUnreadable | node_exporter on $on cannot read a file of its textfile directory | $target
fires | 5 | ZepralNoFile | No zepral6n-read file is exported
case | too warm | $D/warm*10
fires | 0 | ZepralTooWarm | Sensor Server room (5D8A3F21) on $on reads 30 °C | $room
case | too cold | $D/cold*10
fires | 0 | ZepralTooCold | Sensor Server room (5D8A3F21) on $on reads 5 °C | $room
EOF
"$PYTHON" "$HERE/alert_rules.py" "$RULES" "$T/cases" >"$T/fired" 2>"$T/alerts.err"
case $? in
  0) ;;
  77) skip "$(cat "$T/alerts.err")" ;;
  *) fail "$(cat "$T/alerts.err")" ;;
esac
while read -r line; do note "$line"; done <"$T/fired"
echo PASS
