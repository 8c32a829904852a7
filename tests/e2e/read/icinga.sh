#!/usr/bin/env bash
# zepral6n-read --check run by a real plugin host: icinga2 in the foreground with a
# configuration of its own (tests/e2e/read/icinga.py), the CheckCommand of
# docs/monitoring.md, and simulated sensors in the fake /dev and /sys trees; the states
# Icinga records, its output and the performance data as Icinga parses it. Then what a
# check writes for usage errors, where no host is needed.
source "$(dirname "$0")/lib.sh"
fake_system
HERE=$(cd "$(dirname "$0")" && pwd)
GUIDE=$HERE/../../../docs/monitoring.md
[ -x /usr/sbin/icinga2 ] || skip "icinga2 is not installed"

add_sensor ttyACM0 5D8A3F21 --value 235
add_sensor ttyACM1 A1-0007 --value -182
add_sensor ttyACM2 X-1 --value 291
add_sensor ttyACM3 SIL --value 200
sensor_do ttyACM3 "silent on"
add_sensor ttyACM4 EQ --value 220
cat >"$T/sensors.toml" <<'TOML'
[sensors.5D8A3F21]
name = "Server room"
offset = -0.4
[sensors."A1-0007"]
name = "Freezer"
[sensors.B-9]
name = "Garage"
[sensors.EQ]
name = "Lab 'B'=99 x"
TOML
printf '[sensors.A]\nname = "x"\nofset = 1\n' >"$T/bad.toml"

# The guide's command, with the program of this build.
awk '/^object CheckCommand "zepral6n" \{$/ {on = 1} on {print} on && /^}$/ {exit}' "$GUIDE" |
  sed "s|\"/usr/bin/zepral6n-read\"|\"$READ\"|" >"$T/command.conf"
grep -q "\"$READ\", \"--check\"" "$T/command.conf" || fail "no CheckCommand in docs/monitoring.md"

S=$T/sensors.toml
tab=$'\t'
# A time-out as short as 0.5 s only where a silent sensor is what the service is about;
# where sensors answer, time enough for a loaded machine.
cat >"$T/services" <<EOF2
ok${tab}zepral6n_name=Server room${tab}zepral6n_warning=28${tab}zepral6n_critical=30${tab}zepral6n_sensors=$S
warning${tab}zepral6n_serial=X-1${tab}zepral6n_warning=~:28${tab}zepral6n_critical=~:30${tab}zepral6n_sensors=$S
critical${tab}zepral6n_name=Freezer${tab}zepral6n_unit=fahrenheit${tab}zepral6n_critical=~:-5${tab}zepral6n_sensors=$S
silent${tab}zepral6n_serial=SIL${tab}zepral6n_timeout=0.5${tab}zepral6n_sensors=$S
missing${tab}zepral6n_name=Garage${tab}zepral6n_sensors=$S
all${tab}zepral6n_all=true${tab}zepral6n_warning=~:28${tab}zepral6n_critical=~:30${tab}zepral6n_timeout=5${tab}zepral6n_sensors=$S
badtable${tab}zepral6n_sensors=$T/bad.toml
label${tab}zepral6n_serial=EQ${tab}zepral6n_warning=~:28${tab}zepral6n_sensors=$S
absent${tab}zepral6n_serial=NOPE${tab}zepral6n_sensors=$S
several${tab}zepral6n_sensors=$S
EOF2

note icinga2 checks every service once
unshare -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" \
  "$PYTHON" "$HERE/icinga.py" run "$T/command.conf" "$T/services" >"$T/icinga" 2>"$T/icinga.err"
case $? in
  0) ;;
  77) skip "$(cat "$T/icinga.err")" ;;
  *) fail "icinga: $(cat "$T/icinga.err")" ;;
esac

# service | what Icinga recorded of it, lines split at ;
recorded=(
  "ok|state OK${tab}0;output${tab}ZEPRAL6N OK - 23.1 C ;perf${tab}Server room${tab}23.1${tab}28${tab}30${tab}\"degrees-celsius\""
  "warning|state WARNING${tab}1;output${tab}ZEPRAL6N WARNING - 29.1 C ;perf${tab}X-1${tab}29.1${tab}28${tab}30${tab}\"degrees-celsius\""
  "critical|state CRITICAL${tab}2;output${tab}ZEPRAL6N CRITICAL - -0.8 F ;perf${tab}Freezer${tab}-0.8${tab}null${tab}-5${tab}\"degrees-fahrenheit\""
  "silent|state CRITICAL${tab}2;output${tab}ZEPRAL6N CRITICAL - SIL: no reply within 0.5 s"
  "missing|state CRITICAL${tab}2;output${tab}ZEPRAL6N CRITICAL - Garage: not found"
  "all|state CRITICAL${tab}2;output${tab}ZEPRAL6N CRITICAL - SIL: no reply within 5 s, Garage: not found ;output${tab}OK - Server room 23.1 C;output${tab}OK - Freezer -18.2 C;output${tab}WARNING - X-1 29.1 C;output${tab}OK - Lab 'B'=99 x 22.0 C;perf${tab}Server room${tab}23.1${tab}28${tab}30${tab}\"degrees-celsius\";perf${tab}Freezer${tab}-18.2${tab}28${tab}30${tab}\"degrees-celsius\";perf${tab}X-1${tab}29.1${tab}28${tab}30${tab}\"degrees-celsius\";perf${tab}Lab _B__99 x${tab}22${tab}28${tab}30${tab}\"degrees-celsius\""
  "badtable|state UNKNOWN${tab}3;output${tab}ZEPRAL6N UNKNOWN - $T/bad.toml:3: unknown key \"ofset\" (a sensor has name and offset)"
  "label|state OK${tab}0;output${tab}ZEPRAL6N OK - 22.0 C ;perf${tab}Lab _B__99 x${tab}22${tab}28${tab}null${tab}\"degrees-celsius\""
)
for row in "${recorded[@]}"; do
  service=${row%%|*} want=${row#*|}
  note "$service"
  got=$(grep "^$service$tab" "$T/icinga" | cut -f 2-)
  [ "$got" = "${want//;/$'\n'}" ] || fail "$service: Icinga recorded"$'\n'"$got"$'\n'"not"$'\n'"${want//;/$'\n'}"
done

# Their reasons have semicolons of their own.
found="/dev/ttyACM0 (serial number 5D8A3F21), /dev/ttyACM1 (serial number A1-0007), /dev/ttyACM2 (serial number X-1), /dev/ttyACM3 (serial number SIL), /dev/ttyACM4 (serial number EQ)"
for row in "absent|state CRITICAL${tab}2|ZEPRAL6N CRITICAL - NOPE: no sensor has the serial number \"NOPE\"; found: $found" \
  "several|state UNKNOWN${tab}3|ZEPRAL6N UNKNOWN - several sensors found: $found; choose one with --port or --serial, or read them all with --all"; do
  IFS='|' read -r service state line <<<"$row"
  note "$service"
  got=$(grep "^$service$tab" "$T/icinga" | cut -f 2-)
  [ "$got" = "$state"$'\n'"output$tab$line" ] || fail "$service: Icinga recorded"$'\n'"$got"
done

note the plugin line itself, with its performance data as written
run_read_in_fake_system --check --sensors "$S" --name "Server room" --warning '~:28' --critical '~:30'
expect 0 "ZEPRAL6N OK - 23\\.1 C \\| 'Server room'=23\\.1C;28;30" ""

note a check stopped by its host while it waits is UNKNOWN
before=$(sensor_requests ttyACM3)
unshare -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" \
  "$READ" --check --sensors "$S" --serial SIL --timeout 10 >"$T/out" 2>"$T/err" &
pid=$!
wait_until 20 '[ "$(sensor_requests ttyACM3)" -gt "$before" ]' ||
  fail "the check did not ask the silent sensor within 20 s"
kill -TERM "$pid"
wait_ended 20 "$pid"
STATUS=$?
expect 3 "ZEPRAL6N UNKNOWN - stopped before the reading was taken" ""

note usage errors in check mode are UNKNOWN, on standard output only
for args in "--format csv" "--count 2" "--warning 30:20" "--output $T/x" "--unit kelvin" "--nope"; do
  # shellcheck disable=SC2086 # the options are words
  run_read_in_fake_system --check --sensors "$S" $args
  expect 3 "ZEPRAL6N UNKNOWN - .+" "" || fail "$args"
done
run_read_in_fake_system --check --sensors "$T/none.toml"
expect 3 "ZEPRAL6N UNKNOWN - cannot open $T/none.toml: No such file or directory" ""
echo PASS
