#!/usr/bin/env bash
# Runs of several readings: the schedule, a run until stopped that goes on through
# failed readings, and the signals that end it: between readings, or at once in the
# middle of a wait for a reply.
source "$(dirname "$0")/lib.sh"
# Job control gives background jobs the default SIGINT, as a terminal's jobs have.
set -m
start_sim --value 235,-12

note three readings 0.2 s apart
# Each line is stamped when it arrives, so the lines must come one by one: the last
# comes well after the first, where output kept back until the end comes all at once.
"$READ" --port "$PORT" --count 3 --interval 0.2 --format csv 2>"$T/err" |
  while IFS= read -r line; do echo "$(date +%s.%N) $line"; done >"$T/out"
STATUS=${PIPESTATUS[0]}
expect 0 "[0-9.]+ time,port,serial,name,celsius,status"$'\n'"[0-9.]+ $RFC3339,$PORT,,,23\.5,ok"$'\n'"[0-9.]+ $RFC3339,$PORT,,,-1\.2,ok"$'\n'"[0-9.]+ $RFC3339,$PORT,,,23\.5,ok" ""
awk 'NR == 2 {first = $1} END {exit !($1 - first >= 0.2)}' "$T/out" ||
  fail "the readings came all at once: $(cat "$T/out")"
# The requests about 0.2 s apart, by the times the readings carry: never less than
# half of it, and the upper margin is for a loaded machine.
cut -d' ' -f2- "$T/out" | $PYTHON -c '
import csv, datetime, sys
times = [datetime.datetime.fromisoformat(r["time"]).timestamp() for r in csv.DictReader(sys.stdin)]
gaps = [b - a for a, b in zip(times, times[1:])]
sys.exit(any(g < 0.1 or g > 5 for g in gaps) and "gaps %s" % gaps)' ||
  fail "readings not 0.2 s apart: $(cat "$T/out")"

# name | signal | sensor | time-out | --count | lines before the signal (0: send it once
# the request is out) | exit status: a stopped run ends by its signal (143 SIGTERM, 130
# SIGINT), never as a success, so that neither a script nor a shell loop goes on
signals=(
  "sigterm_between_readings|TERM|answers|2|0|2|143"
  "sigint_between_readings|INT|answers|2|0|2|130"
  "sigterm_while_waiting_for_a_reply|TERM|silent|20|0|0|143"
  "sigint_while_waiting_for_a_reply|INT|silent|20|0|0|130"
  "sigterm_during_the_only_reading|TERM|silent|20|1|0|143"
  "sigterm_after_two_of_five_readings|TERM|answers|2|5|2|143"
  "sighup_while_waiting_for_a_reply|HUP|silent|20|0|0|129"
)
for row in "${signals[@]}"; do
  IFS='|' read -r name signal sensor timeout count lines exit <<<"$row"
  note "$name"
  sim value 235,-12
  [ "$sensor" = silent ] && sim silent on || sim silent off
  wait_until 20 port_released || fail "the port is still held before the run"
  settings=$(sim_line)
  before=$(sim_requests)
  : >"$T/out"
  "$READ" --port "$PORT" --count "$count" --interval 0.2 --timeout "$timeout" --format value \
    >"$T/out" 2>"$T/err" &
  pid=$!
  if [ "$lines" -gt 0 ]; then
    wait_until 10 '[ "$(wc -l <"$T/out")" -ge '"$lines"' ]' || fail "no readings: $(cat "$T/out")"
  else
    wait_until 10 '[ "$(sim_requests)" -gt '"$before"' ]' || fail "no request"
  fi
  # The port is held only while a reading is taken: while a reply is awaited.
  if [ "$sensor" = silent ]; then
    wait_until 20 port_held || fail "the port is not held while a reply is awaited: $(sim_line)"
  fi
  sent=${EPOCHREALTIME/./}
  kill -"$signal" "$pid"
  wait_ended 30 "$pid"
  STATUS=$?
  took=$(((${EPOCHREALTIME/./} - sent) / 1000))
  [ "$STATUS" = "$exit" ] || fail "$name: exit status $STATUS"
  wait_until 20 port_released || fail "$name: the port was not released: $(sim_line)"
  # Whatever stopped it, the line is left as the run found it.
  wait_until 20 '[ "$(sim_line)" = "$settings" ]' ||
    fail "$name: the settings were not put back: $(sim_line), not $settings"
  if [ "$sensor" = silent ]; then
    # The wait for the reply ends at once, well before its 20 s time-out (the bound
    # is for a loaded machine), and the reading under way is dropped.
    ((took < 10000)) || fail "$name: ended $took ms after the signal"
    expect "$exit" "" ""
  else
    [ ! -s "$T/err" ] || fail "$name: $(cat "$T/err")"
    grep -Evx -- '23\.5|-1\.2' "$T/out" && fail "$name: $(cat "$T/out")"
  fi
done

note Ctrl-C stops a shell loop
# The terminal sends SIGINT to the whole foreground process group; the shell goes on
# with its loop unless the program it waits for died of the signal.
sim silent on
before=$(sim_requests)
: >"$T/loop"
bash -c 'for i in 1 2 3; do echo "$i" >>"$1"; "$2" --port "$3" --timeout 20; done' \
  _ "$T/loop" "$READ" "$PORT" >"$T/out" 2>"$T/err" &
loop=$!
wait_until 10 '[ "$(sim_requests)" -gt '"$before"' ]' || fail "no request"
kill -INT -- -"$loop"
wait_until 15 '! kill -0 "$loop" 2>/dev/null' || fail "the loop goes on after Ctrl-C: $(cat "$T/loop")"
wait "$loop"
STATUS=$?
[ "$STATUS" = 130 ] || fail "the loop ended with status $STATUS"
[ "$(cat "$T/loop")" = 1 ] || fail "calls started: $(cat "$T/loop")"
sim silent off

note until stopped, failed readings are reported and the run goes on
sim value 235,12a4,240
: >"$T/out"
"$READ" --port "$PORT" --count 0 --interval 0.2 --format csv >"$T/out" 2>"$T/err" &
pid=$!
wait_until 10 '[ "$(wc -l <"$T/out")" -ge 4 ]' || fail "no readings: $(cat "$T/out")"
kill -TERM "$pid"
wait_ended 20 "$pid"
STATUS=$?
head -n 4 "$T/out" >"$T/first"
mv "$T/first" "$T/out"
head -n 1 "$T/err" >"$T/first"
mv "$T/first" "$T/err"
expect 143 "time,port,serial,name,celsius,status"$'\n'"$RFC3339,$PORT,,,23\.5,ok"$'\n'"$RFC3339,$PORT,,,,err"$'\n'"$RFC3339,$PORT,,,24\.0,ok" \
  "zepral6n-read: $PORT: the reply \"12a4\" is not a reading"
echo PASS
