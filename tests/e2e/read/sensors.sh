#!/usr/bin/env bash
# Several sensors, each a simulator of its own in the fake /dev and /sys/class/tty: all
# of them read at once in every format (--all), one chosen by its serial number, sensors
# added and removed during a run, a silent one beside two that answer, and the
# Prometheus file of three through node_exporter's textfile collector.
source "$(dirname "$0")/lib.sh"
fake_system
add_sensor ttyACM0 SN-A --value 235
add_sensor ttyACM1 "" --value -12
A=/dev/ttyACM0 B=/dev/ttyACM1 C=/dev/ttyACM2

note two sensors, one with a serial number, in every format
# format | standard output, lines split at ;
formats=(
  "text|$A $STAMP:  23\\.5 C;$B $STAMP:  -1\\.2 C"
  "value|23\\.5;-1\\.2"
  "csv|time,port,serial,name,celsius,status;$RFC3339,$A,SN-A,,23\\.5,ok;$RFC3339,$B,,,-1\\.2,ok"
  "json|\\{\"time\":\"$RFC3339\",\"port\":\"$A\",\"serial\":\"SN-A\",\"name\":null,\"celsius\":23\\.5,\"status\":\"ok\"\\};\\{\"time\":\"$RFC3339\",\"port\":\"$B\",\"serial\":null,\"name\":null,\"celsius\":-1\\.2,\"status\":\"ok\"\\}"
)
for row in "${formats[@]}"; do
  IFS='|' read -r format want <<<"$row"
  note "$format"
  run_read_in_fake_system --all --format "$format"
  expect 0 "${want//;/$'\n'}" "" || fail "$format"
done

note without --all, several are an error that names them
run_read_in_fake_system
expect 2 "$STAMP: no port" "zepral6n-read: several sensors found: $A \\(serial number SN-A\\), $B \\(no serial number\\); choose one with --port or --serial, or read them all with --all"

note one chosen by its serial number
add_sensor ttyACM2 SN-C --value 240
run_read_in_fake_system --serial SN-C --format csv
expect 0 "time,port,serial,name,celsius,status"$'\n'"$RFC3339,$C,SN-C,,24\\.0,ok" ""
run_read_in_fake_system --serial SN-X --format csv
expect 2 "time,port,serial,name,celsius,status"$'\n'"$RFC3339,,SN-X,,,noport" \
  "zepral6n-read: no sensor has the serial number \"SN-X\"; found: $A \\(serial number SN-A\\), $B \\(no serial number\\), $C \\(serial number SN-C\\)"
[ "$(sensor_requests ttyACM0)" = 4 ] || fail "a sensor was asked while another was chosen"

note three sensors for the textfile collector
mkdir "$T/textfile"
run_read_in_fake_system --all --format prometheus --output "$T/textfile/zepral6n.prom"
[ "$STATUS" = 0 ] || fail "exit status $STATUS: $(cat "$T/err")"
exported "$T/textfile"
# Each sensor is known by its serial number, and by its port only when it has none; the
# collector gives every series of a metric the same label names, empty where unset. The
# ports are in the info series.
labels() { echo "name=\"\",port=\"$1\",serial=\"$2\""; }
NUMBER='[0-9.e+]+'
ids=("$(labels "" SN-A)" "$(labels "" SN-C)" "$(labels $B "")")
want="zepral6n_last_write_timestamp_seconds $NUMBER"
for id in "${ids[@]}"; do want+=$'\n'"zepral6n_reading_ok\\{$id\\} 1"; done
for id in "${ids[@]}"; do
  for s in busy err missing noport ok timeout; do
    want+=$'\n'"zepral6n_reading_status\\{$id,status=\"$s\"\\} $([ $s = ok ] && echo 1 || echo 0)"
  done
done
for id in "${ids[@]}"; do want+=$'\n'"zepral6n_reading_timestamp_seconds\\{$id\\} $NUMBER"; done
want+=$'\n'"zepral6n_readings_failed 0"
want+=$'\n'"zepral6n_sensor_info\\{$(labels $A SN-A)\\} 1"
want+=$'\n'"zepral6n_sensor_info\\{$(labels $B "")\\} 1"
want+=$'\n'"zepral6n_sensor_info\\{$(labels $C SN-C)\\} 1"
want+=$'\n'"zepral6n_sensors_found 3"
want+=$'\n'"zepral6n_temperature_celsius\\{${ids[0]}\\} 23\\.5"
want+=$'\n'"zepral6n_temperature_celsius\\{${ids[1]}\\} 24"
want+=$'\n'"zepral6n_temperature_celsius\\{${ids[2]}\\} -1\\.2"
matches "$T/exported" "$want" || fail "exported: $(cat "$T/exported")"

note a silent sensor beside two that answer
# A time-out that a loaded machine's answering sensors keep to.
sensor_do ttyACM1 "silent on"
run_read_in_fake_system --all --timeout 2 --format csv
expect 3 "time,port,serial,name,celsius,status
$RFC3339,$A,SN-A,,23\\.5,ok
$RFC3339,$B,,,,timeout
$RFC3339,$C,SN-C,,24\\.0,ok" "zepral6n-read: $B: no reply within 2 s"
sensor_do ttyACM1 "silent off"

note a sensor added and one removed during a run
remove_sensor ttyACM2
: >"$T/out"
unshare -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" "$READ" --all --count 0 \
  --interval 0.3 --format csv >"$T/out" 2>"$T/err" &
pid=$!
trap 'kill "$pid" 2>/dev/null; cleanup' EXIT
seen() { grep -Ecx "$RFC3339,$1" "$T/out"; }
wait_until 10 '[ "$(seen "$B,,,-1\\.2,ok")" -ge 1 ]' || fail "no readings: $(cat "$T/out")"
add_sensor ttyACM2 SN-C --value 240
wait_until 10 '[ "$(seen "$C,SN-C,,24\\.0,ok")" -ge 1 ]' || fail "the new sensor is not read: $(cat "$T/out")"
remove_sensor ttyACM0
# Gone, it is a failed reading at every slot after, for as long as the run lasts.
wait_until 10 '[ "$(seen "$A,SN-A,,,noport")" -ge 3 ]' || fail "the gone sensor: $(cat "$T/out")"
kill -0 "$pid" 2>/dev/null || fail "the run ended"
kill -TERM "$pid"
wait_ended 20 "$pid"
STATUS=$?
[ "$STATUS" = 143 ] || fail "exit status $STATUS (not ended by SIGTERM)"
# Each slot: every sensor known so far, in port order, once. $A, known from the start to
# the end, begins every slot.
awk -F, -v a="$A" 'NR > 1 {if ($2 == a && s != "") {print s; s = ""}; s = s " " $2}
                   END {print s}' "$T/out" >"$T/slots"
grep -Ev "^ $A $B( $C)?$" "$T/slots" && fail "slots out of order: $(cat "$T/out")"
grep -q "^zepral6n-read: $A: the sensor has gone$" "$T/err" || fail "$(cat "$T/err")"

note the textfile collector as sensors go: two, one, none
# Each run of the packaged timer is a new process, with no memory of the sensors of the
# one before: the gauge is what an alert on a gone sensor has to go by.
for want in 2 1 0; do
  [ "$want" = 1 ] && remove_sensor ttyACM2
  [ "$want" = 0 ] && remove_sensor ttyACM1
  run_read_in_fake_system --all --format prometheus --output "$T/textfile/zepral6n.prom"
  exported "$T/textfile"
  grep -qx "zepral6n_sensors_found $want" "$T/exported" ||
    fail "$want sensors: $(cat "$T/exported")"
  [ "$(grep -c '^zepral6n_reading_ok{' "$T/exported")" = "$want" ] ||
    fail "$want sensors: $(cat "$T/exported")"
  grep -E 'port="",serial=""' "$T/exported" && fail "a series with empty labels"
  # With none at all the label-free series still say that the reading failed, and when.
  grep -qx "zepral6n_readings_failed $([ "$want" = 0 ] && echo 1 || echo 0)" "$T/exported" ||
    fail "$want sensors, failed: $(cat "$T/exported")"
  grep -q "^zepral6n_last_write_timestamp_seconds [0-9.e+]*$" "$T/exported" ||
    fail "$want sensors, no time of the file: $(cat "$T/exported")"
  [ "$STATUS" = "$([ "$want" = 0 ] && echo 2 || echo 0)" ] || fail "exit status $STATUS"
done
echo PASS
