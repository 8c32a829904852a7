#!/usr/bin/env bash
# --format influx read by a real InfluxDB (tests/e2e/read/influx.py): the reader's lines,
# appended by two runs with --output, posted to its write API and read back with a
# query; every tag, field and time stamp as written, names and serial numbers with
# spaces, commas, equals signs, quotes and backslashes among them.
source "$(dirname "$0")/lib.sh"
fake_system
HERE=$(cd "$(dirname "$0")" && pwd)

add_sensor ttyACM0 'S,1 =x' --value 230
add_sensor ttyACM1 A1-0007 --value -182
add_sensor ttyACM2 "" --value 200
sensor_do ttyACM2 "silent on"
cat >"$T/sensors.toml" <<'TOML'
[sensors."S,1 =x"]
name = "Lab, bench = 2"
offset = 0.25
[sensors."A1-0007"]
name = "Bob's \"cold\" \\ room\\"
[sensors.B-9]
name = "Garage"
TOML

note two runs appended to one file
# A time-out that a loaded machine's answering sensors keep to.
for run in 1 2; do
  run_read_in_fake_system --all --sensors "$T/sensors.toml" --timeout 2 --format influx \
    --output "$T/lines"
  expect 3 "" "zepral6n-read: \"Garage\" \\(serial number B-9\\) is not plugged in
zepral6n-read: /dev/ttyACM2: no reply within 2 s" || fail "run $run"
done
[ "$(wc -l <"$T/lines")" = 8 ] || fail "the file: $(cat "$T/lines")"

note InfluxDB takes the lines and gives back what they say
"$PYTHON" "$HERE/influx.py" roundtrip "$T/lines" >"$T/points" 2>"$T/influx.err"
case $? in
  0) ;;
  77) skip "$(cat "$T/influx.err")" ;;
  *) fail "influx: $(cat "$T/influx.err")" ;;
esac
mapfile -t stamps < <(awk '{print $NF}' "$T/lines" | uniq)
[ "${#stamps[@]}" = 2 ] || fail "time stamps: ${stamps[*]}"
want=""
for stamp in "${stamps[@]}"; do
  want+="$stamp	{\"celsius\": -18.2, \"name\": \"Bob's \\\"cold\\\" \\\\ room"$'\uFFFD'"\", \"ok\": true, \"port\": \"/dev/ttyACM1\", \"serial\": \"A1-0007\", \"status\": null}
$stamp	{\"celsius\": 23.3, \"name\": \"Lab, bench = 2\", \"ok\": true, \"port\": \"/dev/ttyACM0\", \"serial\": \"S,1 =x\", \"status\": null}
$stamp	{\"celsius\": null, \"name\": \"Garage\", \"ok\": false, \"port\": null, \"serial\": \"B-9\", \"status\": \"noport\"}
$stamp	{\"celsius\": null, \"name\": null, \"ok\": false, \"port\": \"/dev/ttyACM2\", \"serial\": null, \"status\": \"timeout\"}
"
done
[ "$(cat "$T/points")" = "${want%$'\n'}" ] ||
  fail "InfluxDB holds"$'\n'"$(cat "$T/points")"$'\n'"not"$'\n'"${want%$'\n'}"$'\n'"from"$'\n'"$(cat "$T/lines")"
echo PASS
