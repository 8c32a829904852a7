#!/usr/bin/env bash
# Readers started at the same moment on one sensor take turns on its port: each gets
# its own reply. A port another program has is waited for, up to --timeout; only a port
# still busy then is "in use by another program".
source "$(dirname "$0")/lib.sh"
start_sim --value 235

# elapsed START END: seconds between two $EPOCHREALTIME readings.
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }
# within LOW HIGH SECONDS: LOW <= SECONDS < HIGH.
within() { awk -v lo="$1" -v hi="$2" -v d="$3" 'BEGIN {exit !(d >= lo && d < hi)}'; }

note twenty pairs of readers started together
for pair in $(seq 1 20); do
  "$READ" --port "$PORT" --format value >"$T/a.out" 2>"$T/a.err" &
  a=$!
  "$READ" --port "$PORT" --format value >"$T/b.out" 2>"$T/b.err" &
  b=$!
  wait_ended 60 "$a"; sa=$?
  wait_ended 60 "$b"; sb=$?
  for r in a b; do
    status=$sa; [ "$r" = b ] && status=$sb
    [ "$status" = 0 ] && [ "$(cat "$T/$r.out")" = 23.5 ] && [ ! -s "$T/$r.err" ] ||
      fail "pair $pair, reader $r: status $status, \"$(cat "$T/$r.out")\", $(cat "$T/$r.err")"
  done
done
[ "$(sim_requests)" = 40 ] || fail "the sensor saw $(sim_requests) requests, not 40"

for kind in lock claim; do
  lockopt=(); [ "$kind" = lock ] && lockopt=(--lock)

  note "a holder of the $kind that lets go after 0.3 s"
  /usr/bin/python3 "$HERE/../../support/hold_port.py" "${lockopt[@]}" --for 0.3 "$PORT" "$T/held.$kind" &
  holder=$!
  wait_until 20 test -e "$T/held.$kind" || fail "the holder did not take the port"
  start=$EPOCHREALTIME
  run_read --port "$PORT" --format value --timeout 20
  took=$(elapsed "$start" "$EPOCHREALTIME")
  wait_ended 20 "$holder"
  expect 0 '23\.5' ""
  # Read once the port is free, well before the time-out (the bound leaves room for a
  # loaded machine).
  within 0 10 "$took" || fail "the reader took $took s"
  echo "read after $took s"

  note "a holder of the $kind that keeps it"
  /usr/bin/python3 "$HERE/../../support/hold_port.py" "${lockopt[@]}" "$PORT" "$T/kept.$kind" &
  holder=$!
  wait_until 20 test -e "$T/kept.$kind" || fail "the holder did not take the port"
  requests=$(sim_requests)
  start=$EPOCHREALTIME
  run_read --port "$PORT" --format value --timeout 1
  took=$(elapsed "$start" "$EPOCHREALTIME")
  expect 2 "()" "zepral6n-read: $PORT is in use by another program"
  # The whole time-out; the upper bound tells it from a wait without one, with room
  # for a loaded machine.
  within 1 10 "$took" || fail "busy after $took s, not after the 1 s time-out"
  echo "busy after $took s"
  [ "$(sim_requests)" = "$requests" ] || fail "the held port was asked"

  note "a stop signal ends the wait for a held port at once"
  "$READ" --port "$PORT" --timeout 30 >"$T/out" 2>"$T/err" &
  reader=$!
  # Once the stop signals are held, a SIGTERM is taken by the wait, however soon it
  # comes.
  wait_until 20 'grep -q "^SigBlk:.*[1-9a-f]" /proc/$reader/status'
  start=$EPOCHREALTIME
  kill -TERM "$reader"
  wait_ended 30 "$reader"
  took=$(elapsed "$start" "$EPOCHREALTIME")
  # Well before the 30 s time-out; the bound leaves room for a loaded machine.
  within 0 10 "$took" || fail "SIGTERM took $took s to end the wait"
  echo "stopped after $took s"
  kill -TERM "$holder"
  wait_ended 20 "$holder"
done
echo "PASS"
