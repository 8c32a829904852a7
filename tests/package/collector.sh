#!/usr/bin/env bash
# The collector's service line itself: ExecStart of the packaged service, split into
# words as systemd splits it, run with the package's program on two simulated sensors
# in the fake /dev and /sys trees, with only the output's directory swapped for a
# temporary one; node_exporter's textfile collector then reads the file it wrote.
#
# The split is Python's shlex, which agrees with systemd on plain words, spaces and
# quotes; systemd also expands specifiers (%n), variables ($X, ${X}), C-style escapes
# and takes prefixes such as - or @ before the program, which shlex would not. A line
# that uses any of those is refused here rather than split differently.
source "$(dirname "$0")/../e2e/read/lib.sh"
source "$(dirname "$0")/collector_sensors.sh"
: "${DEB:?}"
fake_system
dpkg-deb -x "$DEB" "$T/root" || fail "cannot unpack the package"
service=$T/root/usr/lib/systemd/system/zepral6n-read-prometheus.service
[ -f "$service" ] || fail "the package has no collector service"
value() { sed -n "s/^$1=//p" "$service"; }

mapfile -d '' argv < <("$PYTHON" -c '
import shlex, sys
line = sys.argv[1]
if not line or any(c in line for c in "%$\\") or line[0] in "@-:+!|":
    sys.exit("ExecStart uses what shlex does not split as systemd does: " + line)
sys.stdout.write("".join(word + "\0" for word in shlex.split(line)))' "$(value ExecStart)")
wait $! || fail "cannot split the service line: $(value ExecStart)"
[ "${#argv[@]}" -gt 1 ] || fail "the service line is \"$(value ExecStart)\""

# The program is the package's; the file goes where the unit's conditions and its one
# writable directory say, which is the directory swapped.
program=${argv[0]}
[ -x "$T/root$program" ] || fail "the service runs $program, which the package does not hold"
argv[0]=$T/root$program
dir=$(value ConditionPathIsDirectory)
[ "$(value ReadWritePaths)" = "$dir" ] || fail "writable: $(value ReadWritePaths), condition: $dir"
mkdir "$T/textfile"
swapped=0
for i in "${!argv[@]}"; do
  case ${argv[$i]} in
  "$dir"/*.prom) argv[$i]=$T/textfile/${argv[$i]#"$dir"/}; swapped=$((swapped + 1)) ;;
  esac
done
[ "$swapped" = 1 ] || fail "the service line names $swapped files in $dir: ${argv[*]}"

collector_sensors

unshare -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" "${argv[@]}" \
  >"$T/out" 2>"$T/err"
STATUS=$?
[ "$STATUS" = 0 ] || fail "the service line ended with status $STATUS: $(cat "$T/err")"
[ "$(sensor_requests ttyACM0)" = 1 ] && [ "$(sensor_requests ttyACM1)" = 1 ] ||
  fail "requests: $(sensor_requests ttyACM0) and $(sensor_requests ttyACM1)"

expect_collector_file "$T/textfile"

# A sensor of the table in /etc/zepral6n that is pulled out is still in the file, as a
# failed reading under the same serial number and name, so that an alert on it fires
# without any memory in the collector's one-minute runs, and keeps its series: only the
# info series has the port, and it goes.
mkdir -p "$T/etc/zepral6n"
cat >"$T/etc/zepral6n/sensors.toml" <<'TOML'
[sensors.5D8A3F21]
name = "Server room"
[sensors."A1-0007"]
name = "Freezer"
offset = 0.25
TOML
add_sensor ttyACM2 A1-0007 --value -182
run_service() {
  unshare -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" "${argv[@]}" \
    >"$T/out" 2>"$T/err"
  STATUS=$?
}
freezer='name="Freezer",port="",serial="A1-0007"'
# freezer_is PORT OK STATUS: the freezer's reading, its status and the port of its info
# series ("" for none).
freezer_is() {
  exported "$T/textfile"
  grep -Fqx "zepral6n_reading_ok{$freezer} $2" "$T/exported" &&
    grep -Fqx "zepral6n_reading_status{$freezer,status=\"$3\"} 1" "$T/exported" ||
    fail "the freezer is not $2, $3: $(cat "$T/exported")"
  if [ -n "$1" ]; then
    grep -Fqx "zepral6n_sensor_info{name=\"Freezer\",port=\"$1\",serial=\"A1-0007\"} 1" "$T/exported"
  else
    ! grep -q '^zepral6n_sensor_info{name="Freezer"' "$T/exported"
  fi || fail "the freezer's port is not \"$1\": $(cat "$T/exported")"
}
run_service
[ "$STATUS" = 0 ] || fail "the service line ended with status $STATUS: $(cat "$T/err")"
freezer_is /dev/ttyACM2 1 ok
grep -Fqx "zepral6n_temperature_celsius{$freezer} -18" "$T/exported" ||
  fail "the freezer's offset: $(cat "$T/exported")"
remove_sensor ttyACM2
run_service
[ "$STATUS" = 2 ] || fail "with the freezer pulled out the service line ended with status $STATUS"
freezer_is "" 0 missing
grep -q 'zepral6n_temperature_celsius{name="Freezer"' "$T/exported" && fail "a temperature of the pulled sensor"
grep -Fqx 'zepral6n_reading_ok{name="Server room",port="",serial="5D8A3F21"} 1' "$T/exported" ||
  fail "the server room: $(cat "$T/exported")"
grep -Fqx 'zepral6n_readings_failed 1' "$T/exported" || fail "failed readings: $(cat "$T/exported")"
echo PASS
