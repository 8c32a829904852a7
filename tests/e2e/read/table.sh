#!/usr/bin/env bash
# The sensor table: two sensors of the table and one that it does not list, in every
# format and unit; a sensor of the table that is not plugged in; --name; the default
# table in /etc/zepral6n; and the table's faults as usage errors before any port is
# touched.
source "$(dirname "$0")/lib.sh"
fake_system
add_sensor ttyACM0 5D8A3F21 --value 235
add_sensor ttyACM1 A1-0007 --value -182
add_sensor ttyACM2 X-1 --value 240
A=/dev/ttyACM0 B=/dev/ttyACM1 C=/dev/ttyACM2
cat >"$T/sensors.toml" <<'TOML'
[sensors.5D8A3F21]
name = "Server room"
offset = -0.4        # degrees Celsius added to every reading

[sensors."A1-0007"]
name = "Freezer"
TOML

note two table sensors and an unlisted one, in every format
NUMBER='[0-9.e+]+'
NS='[0-9]{19}'
# The Prometheus file, known by serial numbers and names, the ports in the info series.
ids=('serial="5D8A3F21",name="Server room"' 'serial="A1-0007",name="Freezer"' 'serial="X-1",name=""')
ports=("$A" "$B" "$C")
family() { prom+="# HELP $1 .*;# TYPE $1 gauge;"; }
prom=""
family zepral6n_temperature_celsius
prom+="zepral6n_temperature_celsius\\{${ids[0]}\\} 23\\.1;zepral6n_temperature_celsius\\{${ids[1]}\\} -18\\.2;zepral6n_temperature_celsius\\{${ids[2]}\\} 24\\.0;"
family zepral6n_reading_timestamp_seconds
for id in "${ids[@]}"; do prom+="zepral6n_reading_timestamp_seconds\\{$id\\} $NUMBER;"; done
family zepral6n_reading_ok
for id in "${ids[@]}"; do prom+="zepral6n_reading_ok\\{$id\\} 1;"; done
family zepral6n_reading_status
for id in "${ids[@]}"; do
  for s in ok timeout err noport busy missing; do
    prom+="zepral6n_reading_status\\{$id,status=\"$s\"\\} $([ $s = ok ] && echo 1 || echo 0);"
  done
done
family zepral6n_sensor_info
for i in 0 1 2; do prom+="zepral6n_sensor_info\\{${ids[$i]},port=\"${ports[$i]}\"\\} 1;"; done
family zepral6n_sensors_found
prom+="zepral6n_sensors_found 3;"
family zepral6n_readings_failed
prom+="zepral6n_readings_failed 0;"
family zepral6n_last_write_timestamp_seconds
prom+="zepral6n_last_write_timestamp_seconds $NUMBER"

# format [options] | standard output, lines split at ;
formats=(
  "text|Server room $STAMP:  23\\.1 C;Freezer $STAMP: -18\\.2 C;$C $STAMP:  24\\.0 C"
  "text --unit fahrenheit|Server room $STAMP:  73\\.6 F;Freezer $STAMP:  -0\\.8 F;$C $STAMP:  75\\.2 F"
  "value|23\\.1;-18\\.2;24\\.0"
  "value --unit fahrenheit|73\\.6;-0\\.8;75\\.2"
  "csv|time,port,serial,name,celsius,status;$RFC3339,$A,5D8A3F21,Server room,23\\.1,ok;$RFC3339,$B,A1-0007,Freezer,-18\\.2,ok;$RFC3339,$C,X-1,,24\\.0,ok"
  "csv --unit fahrenheit|time,port,serial,name,fahrenheit,status;$RFC3339,$A,5D8A3F21,Server room,73\\.6,ok;$RFC3339,$B,A1-0007,Freezer,-0\\.8,ok;$RFC3339,$C,X-1,,75\\.2,ok"
  "json|\\{\"time\":\"$RFC3339\",\"port\":\"$A\",\"serial\":\"5D8A3F21\",\"name\":\"Server room\",\"celsius\":23\\.1,\"status\":\"ok\"\\};\\{\"time\":\"$RFC3339\",\"port\":\"$B\",\"serial\":\"A1-0007\",\"name\":\"Freezer\",\"celsius\":-18\\.2,\"status\":\"ok\"\\};\\{\"time\":\"$RFC3339\",\"port\":\"$C\",\"serial\":\"X-1\",\"name\":null,\"celsius\":24\\.0,\"status\":\"ok\"\\}"
  "json --unit fahrenheit|\\{\"time\":\"$RFC3339\",\"port\":\"$A\",\"serial\":\"5D8A3F21\",\"name\":\"Server room\",\"fahrenheit\":73\\.6,\"status\":\"ok\"\\};\\{\"time\":\"$RFC3339\",\"port\":\"$B\",\"serial\":\"A1-0007\",\"name\":\"Freezer\",\"fahrenheit\":-0\\.8,\"status\":\"ok\"\\};\\{\"time\":\"$RFC3339\",\"port\":\"$C\",\"serial\":\"X-1\",\"name\":null,\"fahrenheit\":75\\.2,\"status\":\"ok\"\\}"
  # Prometheus and line protocol keep degrees Celsius whatever the unit.
  "prometheus --unit fahrenheit|$prom"
  "influx --unit fahrenheit|zepral6n,name=Server\\\\ room,serial=5D8A3F21 celsius=23\\.1,ok=true,port=\"$A\",status=\"ok\" $NS;zepral6n,name=Freezer,serial=A1-0007 celsius=-18\\.2,ok=true,port=\"$B\",status=\"ok\" $NS;zepral6n,serial=X-1 celsius=24\\.0,ok=true,port=\"$C\",status=\"ok\" $NS"
)
for row in "${formats[@]}"; do
  IFS='|' read -r format want <<<"$row"
  note "$format"
  # shellcheck disable=SC2086 # the row's options are words
  run_read_in_fake_system --all --sensors "$T/sensors.toml" --format $format
  expect 0 "${want//;/$'\n'}" "" || fail "$format"
done

note one of them by its name, wherever it is plugged in
run_read_in_fake_system --sensors "$T/sensors.toml" --name Freezer --format csv
expect 0 "time,port,serial,name,celsius,status"$'\n'"$RFC3339,$B,A1-0007,Freezer,-18\\.2,ok" ""
run_read_in_fake_system --sensors "$T/sensors.toml" --name Kitchen --format csv
expect 2 "time,port,serial,name,celsius,status"$'\n'"$RFC3339,,,Kitchen,,noport" \
  "zepral6n-read: no sensor is named \"Kitchen\" in the sensor table; its names: Server room, Freezer"
[ "$(sensor_requests ttyACM1)" = 11 ] || fail "$(sensor_requests ttyACM1) requests to the freezer"

note a table sensor that is not plugged in is a failed reading under its serial and name
remove_sensor ttyACM1
run_read_in_fake_system --all --sensors "$T/sensors.toml" --format csv
expect 2 "time,port,serial,name,celsius,status
$RFC3339,$A,5D8A3F21,Server room,23\\.1,ok
$RFC3339,$C,X-1,,24\\.0,ok
$RFC3339,,A1-0007,Freezer,,noport" 'zepral6n-read: "Freezer" \(serial number A1-0007\) is not plugged in'
run_read_in_fake_system --all --sensors "$T/sensors.toml" --format influx
expect 2 "zepral6n,name=Server\\\\ room,serial=5D8A3F21 celsius=23\\.1,ok=true,port=\"$A\",status=\"ok\" $NS
zepral6n,serial=X-1 celsius=24\\.0,ok=true,port=\"$C\",status=\"ok\" $NS
zepral6n,name=Freezer,serial=A1-0007 ok=false,status=\"noport\" $NS" '.*is not plugged in'
run_read_in_fake_system --sensors "$T/sensors.toml" --name Freezer --format json
expect 2 "\\{\"time\":\"$RFC3339\",\"port\":\"\",\"serial\":\"A1-0007\",\"name\":\"Freezer\",\"celsius\":null,\"status\":\"noport\"\\}" \
  "zepral6n-read: no sensor has the serial number \"A1-0007\"; found: .*"
# With no sensor at all, the table's sensors stand for the failed slot.
remove_sensor ttyACM0
remove_sensor ttyACM2
run_read_in_fake_system --all --sensors "$T/sensors.toml" --format csv
expect 2 "time,port,serial,name,celsius,status
$RFC3339,,5D8A3F21,Server room,,noport
$RFC3339,,A1-0007,Freezer,,noport" 'zepral6n-read: No serial ports found!
zepral6n-read: "Server room" \(serial number 5D8A3F21\) is not plugged in
zepral6n-read: "Freezer" \(serial number A1-0007\) is not plugged in'

note the default table, and /dev/null for none
add_sensor ttyACM0 5D8A3F21 --value 235
mkdir -p "$T/etc/zepral6n"
cp "$T/sensors.toml" "$T/etc/zepral6n/sensors.toml"
run_read_in_fake_system --format value
expect 0 "23\\.1" ""
run_read_in_fake_system --sensors /dev/null --all --format value
expect 0 "23\\.5" ""

note faults of the table are usage errors, one line, before any port is touched
# A request that a run left on the line (sent again on a busy machine, after the reply
# it was given came late) is counted before the count is taken: the simulator reads its
# line before its commands, and "late 0" changes nothing.
sensor_do ttyACM0 "late 0"
before=$(sensor_requests ttyACM0)
printf '[sensors.A]\nname = "x"\nofset = 1\n' >"$T/bad.toml"
run_read_in_fake_system --sensors "$T/bad.toml"
expect 1 "" "$T/bad.toml:3: unknown key \"ofset\" \\(a sensor has name and offset\\)"
printf '[sensors.A]\nname = "x"\n' >"$T/etc/zepral6n/sensors.toml"
printf 'name =\n' >>"$T/etc/zepral6n/sensors.toml"
run_read_in_fake_system --all
expect 1 "" "/etc/zepral6n/sensors.toml:3: .*"
run_read_in_fake_system --sensors "$T/none.toml"
expect 1 "" "cannot open $T/none.toml: No such file or directory"

note hostile tables are the same usage errors, at once, under caps on time and memory
# A table that blocks the reader or grows it without end fails the test rather than
# hanging it or taking the machine's memory. No memory cap under a sanitizer, which
# maps terabytes of shadow memory.
run_read_capped() {
  local kib=unlimited
  ldd "$READ" | grep -Eq 'lib[at]san' || kib=$((2 * 1024 * 1024))
  (ulimit -v "$kib" && exec timeout -k 5 60 unshare -m --propagation private -- \
    bash -c "$IN_FAKE_SYSTEM" _ "$T" "$READ" "$@") >"$T/out" 2>"$T/err"
  STATUS=$?
}
mkfifo "$T/fifo.toml"
{ printf 'a.%.0s' {1..50000}; echo 'a = 1'; } >"$T/deep.toml"
printf '[sensors."A\\u001B[2J"]\nname = "x"\n' >"$T/control.toml"
# table | standard error
hostile=(
  "$T/fifo.toml|$T/fifo.toml: not a regular file"
  "/dev/zero|/dev/zero: not a regular file"
  "$T/deep.toml|$T/deep.toml:1: keys, tables and arrays nested more than 32 levels deep"
  "$T/control.toml|$T/control.toml:1: a sensor's serial number must not hold control characters"
)
for row in "${hostile[@]}"; do
  IFS='|' read -r table want <<<"$row"
  note "$table"
  run_read_capped --all --sensors "$table"
  expect 1 "" "$want" || fail "$table"
done
sensor_do ttyACM0 "late 0"
[ "$(sensor_requests ttyACM0)" = "$before" ] || fail "a port was asked despite the faulty table"
echo PASS
