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
# The port is a field of every line that has one, and a tag too where it is all that
# names the sensor (no serial number): InfluxDB gives that tag's column as port_1.
want=""
for stamp in "${stamps[@]}"; do
  want+="$stamp	{\"celsius\": -18.2, \"name\": \"Bob's \\\"cold\\\" \\\\ room"$'\uFFFD'"\", \"ok\": true, \"port\": \"/dev/ttyACM1\", \"port_1\": null, \"serial\": \"A1-0007\", \"status\": \"ok\"}
$stamp	{\"celsius\": 23.3, \"name\": \"Lab, bench = 2\", \"ok\": true, \"port\": \"/dev/ttyACM0\", \"port_1\": null, \"serial\": \"S,1 =x\", \"status\": \"ok\"}
$stamp	{\"celsius\": null, \"name\": \"Garage\", \"ok\": false, \"port\": null, \"port_1\": null, \"serial\": \"B-9\", \"status\": \"noport\"}
$stamp	{\"celsius\": null, \"name\": null, \"ok\": false, \"port\": \"/dev/ttyACM2\", \"port_1\": \"/dev/ttyACM2\", \"serial\": null, \"status\": \"timeout\"}
"
done
[ "$(cat "$T/points")" = "${want%$'\n'}" ] ||
  fail "InfluxDB holds"$'\n'"$(cat "$T/points")"$'\n'"not"$'\n'"${want%$'\n'}"$'\n'"from"$'\n'"$(cat "$T/lines")"

note the commands of the guide: a write fails loudly without the database, then arrives
# The two blocks of the InfluxDB section of the guide: creating the database, the write.
GUIDE=$HERE/../../../docs/monitoring.md
awk -v create="$T/create.sh" -v write="$T/write.sh" '
  /^## InfluxDB/ {on = 1; next}
  on && /^## / {exit}
  on && /^```/ {
    if (inside && text ~ /CREATE DATABASE/) printf "%s", text >create
    else if (inside && text ~ /\/write\?/) printf "%s", text >write
    inside = !inside; text = ""; next
  }
  inside {text = text $0 "\n"}' "$GUIDE"
[ -s "$T/create.sh" ] && [ -s "$T/write.sh" ] || fail "no CREATE DATABASE and write in the guide"
# Its zepral6n-read is this build's, in the fake trees, with the table in /etc.
mkdir -p "$T/bin" "$T/etc/zepral6n"
ln -s "$READ" "$T/bin/zepral6n-read"
cp "$T/sensors.toml" "$T/etc/zepral6n/sensors.toml"
# guide BLOCK NAME, run by influx.py: the guide's block at the test's server, its
# output and status under NAME.
cat >"$T/steps.sh" <<'STEPS'
guide() {
  sed "s|http://localhost:8086|$INFLUX_URL|g" "$T/$1.sh" >"$T/$2.sh"
  PATH=$T/bin:$PATH unshare -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" \
    bash "$T/$2.sh" >"$T/$2.out" 2>"$T/$2.err"
  echo $? >"$T/$2.status"
}
guide write before
guide create made
guide write after
STEPS
T=$T IN_FAKE_SYSTEM=$IN_FAKE_SYSTEM "$PYTHON" "$HERE/influx.py" serve home bash "$T/steps.sh" \
  >"$T/points" 2>"$T/influx.err" || fail "influx: $(cat "$T/influx.err")"
# curl's status for an HTTP error, and InfluxDB's answer on standard error.
[ "$(cat "$T/before.status")" = 22 ] && grep -q 404 "$T/before.err" ||
  fail "the write into no database: status $(cat "$T/before.status"), $(cat "$T/before.err")"
[ "$(cat "$T/made.status")" = 0 ] ||
  fail "CREATE DATABASE: status $(cat "$T/made.status"), $(cat "$T/made.err")"
# The reader's status (a sensor did not answer) through the pipe, and every line there.
[ "$(cat "$T/after.status")" = 3 ] && grep -q '^zepral6n-read: /dev/ttyACM2: no reply' "$T/after.err" ||
  fail "the write: status $(cat "$T/after.status"), $(cat "$T/after.err")"
one=$(sed -n "s/^${stamps[0]}\t//p" <<<"$want")
[ "$(cut -f 2 "$T/points")" = "$one" ] ||
  fail "InfluxDB holds after the write of the guide:"$'\n'"$(cat "$T/points")"$'\n'"not"$'\n'"$one"
echo PASS
