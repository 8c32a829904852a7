#!/usr/bin/env bash
# What goes wrong, and how the program says so: bad command lines, a port that is not
# there, a sensor that does not answer, a port held by another program, readings that
# cannot be written, a sensor pulled out during a run.
source "$(dirname "$0")/lib.sh"

# name | options | the first line on standard error, after the program's name
bad=(
  "unknown_option|--colour|unknown option \"--colour\""
  "interval_zero|--interval 0|--interval needs a number of seconds, at least 0\.1, not \"0\""
  "count_negative|--count -1|--count needs a whole number, 0 or more, not \"-1\""
  "format_nope|--format nope|--format is one of text, value, csv, json, prometheus, influx, not \"nope\""
  "stray_argument|/dev/ttyACM0|unexpected argument \"/dev/ttyACM0\""
  "missing_value|--timeout|--timeout needs a value"
  "all_with_port|--all --port /dev/ttyACM0|--all reads every sensor found, so it takes no --port"
  "all_with_serial|--serial SN1 --all|--all reads every sensor found, so it takes no --serial"
)
for row in "${bad[@]}"; do
  IFS='|' read -r name options first <<<"$row"
  note "$name"
  # shellcheck disable=SC2086 # the options are words
  run_read $options
  expect 1 "" "zepral6n-read: $first"$'\n'"$USAGE" || fail "$name"
done

note help and version
run_read --help
[ "$STATUS" = 0 ] && [[ $(head -n 1 "$T/out") =~ ^$USAGE$ ]] && [ ! -s "$T/err" ] || fail "--help"
grep -q -- '--format FORMAT' "$T/out" || fail "--help does not describe the options"
# The ranges that the options take, as their errors give them; a description goes on
# over the lines after its option.
grep -A1 -- '--timeout SECONDS' "$T/out" | tr '\n' ' ' | grep -q -- '--timeout SECONDS .*0\.001 to 3600' ||
  fail "--help gives no range of --timeout"
grep -q -- '--output FILE .*device or FIFO\|device or FIFO' "$T/out" || fail "--help does not say where --output writes"
run_read --version
expect 0 'zepral6n-read [0-9]+\.[0-9]+(\.[0-9]+)?' ""

note port that is not there
run_read --port "$T/ttyACM9"
expect 2 "$STAMP: no port" "zepral6n-read: open $T/ttyACM9: No such file or directory"

note port that is not a terminal
: >"$T/ttyACM8"
run_read --port "$T/ttyACM8"
[ "$STATUS" = 2 ] && grep -q "^zepral6n-read: .*$T/ttyACM8" "$T/err" || fail "not a terminal: $STATUS $(cat "$T/err")"

note silent sensor
start_sim --silent
started=$(date +%s.%N)
run_read --port "$PORT" --timeout 0.5
ended=$(date +%s.%N)
expect 3 "$STAMP: no reply" "zepral6n-read: $PORT: no reply within 0\.5 s"
[ "$(sim_requests)" = 1 ] || fail "the sensor saw $(sim_requests) requests"
# At least the time-out; the upper bound only tells a time-out from none, with room for
# a loaded machine.
awk -v a="$started" -v b="$ended" 'BEGIN {d = b - a; exit !(d >= 0.5 && d < 10)}' ||
  fail "exit after $(awk -v a="$started" -v b="$ended" 'BEGIN {print b - a}') s"
sim silent off

note port in use by another program, read as root
# Root may open a port that another program holds; the reader must leave it alone: no
# request, no change to the holder's line, no reply for the holder to miss.
requests=$(sim_requests)
hold_port
lines=$(line_settings)
sim send '~G0111'
wait_until 20 '[ -s "$T/holder.log" ]' || fail "the holder did not read the sensor"
run_read --port "$PORT"
expect 2 "$STAMP: in use by another program" "zepral6n-read: $PORT is in use by another program"
[ "$(sim_requests)" = "$requests" ] || fail "the sensor saw $(($(sim_requests) - requests)) requests"
[ "$(line_settings)" = "$lines" ] || fail "the holder's line was changed: $(sim_line)"
port_held || fail "the holder's claim was taken away: $(sim_line)"
[ "$(cat "$T/holder.log")" = '~G0111' ] || fail "the holder read \"$(cat "$T/holder.log")\""
release_port

note port in use by another program, read by an unprivileged user
# The reader runs as nobody; the pseudo-terminal is opened up for it. The kernel itself
# refuses it a claimed line.
chmod 0666 "$PORT"
hold_port
as_nobody=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || skip "setpriv is not installed"
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
"${as_nobody[@]}" "$READ" --port "$PORT" >"$T/out" 2>"$T/err"
STATUS=$?
expect 2 "$STAMP: in use by another program" "zepral6n-read: $PORT is in use by another program"
release_port
"${as_nobody[@]}" "$READ" --port "$PORT" --format value >"$T/out" 2>"$T/err"
STATUS=$?
expect 0 '23\.5' ""

# name | options | standard output: a file, or - for closed | the error, after the
# program's name
unwritable=(
  "full_disk|--port $PORT --format csv|/dev/full|write standard output: No space left on device"
  "closed|--port $PORT --format csv|-|write standard output: Bad file descriptor"
  "help_on_a_full_disk|--help|/dev/full|write standard output: No space left on device"
)
for row in "${unwritable[@]}"; do
  IFS='|' read -r name options to error <<<"$row"
  note "$name"
  : >"$T/out"
  # shellcheck disable=SC2086 # the options are words
  if [ "$to" = - ]; then
    timeout 10 "$READ" $options >&- 2>"$T/err"
  else
    timeout 10 "$READ" $options >"$to" 2>"$T/err"
  fi
  STATUS=$?
  expect 5 "" "zepral6n-read: $error" || fail "$name"
done

note until stopped, a full disk is reported once and the run goes on
before=$(sim_requests)
"$READ" --port "$PORT" --count 0 --interval 0.1 >/dev/full 2>"$T/err" &
pid=$!
wait_until 10 '[ "$(sim_requests)" -ge $((before + 4)) ]' || fail "the run did not go on: $(cat "$T/err")"
kill -TERM "$pid"
wait_ended 20 "$pid"
STATUS=$?
: >"$T/out"
expect 143 "" "zepral6n-read: write standard output: No space left on device"

note sensor unplugged during a run with a count
# The failed reading is written, and it ends the run with its status.
: >"$T/out"
"$READ" --port "$PORT" --count 1000 --interval 0.2 --format value >"$T/out" 2>"$T/err" &
pid=$!
wait_until 10 '[ "$(wc -l <"$T/out")" -ge 1 ]' || fail "no reading before the unplug"
sim unplug
wait_until 10 '! kill -0 "$pid" 2>/dev/null' || fail "the run goes on without its sensor"
wait "$pid"
STATUS=$?
[ "$STATUS" = 2 ] || fail "exit status $STATUS after the unplug"
[ "$(tail -n 1 "$T/out")" = "" ] || fail "the last line is not a failed reading: $(cat "$T/out")"
[ "$(wc -l <"$T/err")" = 1 ] && grep -Eq "^zepral6n-read: (open )?$PORT: " "$T/err" || fail "$(cat "$T/err")"
echo PASS
