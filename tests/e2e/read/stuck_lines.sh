#!/usr/bin/env bash
# Lines that misbehave do not hold a run past its time-out or its stop signals, and a
# reply that comes late is never taken for the answer to a later request.
source "$(dirname "$0")/lib.sh"
start_sim --value 235

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }
within() { awk -v lo="$1" -v hi="$2" -v d="$3" 'BEGIN {exit !(d >= lo && d < hi)}'; }
# ended_by CAP PID: PID has ended within CAP seconds; a run still going is killed.
ended_by() {
  WATCHED=$2
  wait_until "$1" '! kill -0 "$WATCHED" 2>/dev/null' && return 0
  kill -KILL "$WATCHED" 2>/dev/null
  return 1
}

# The caps and the upper bounds are generous, for a loaded machine: they tell a
# time-out from none, a stop from the 30 s time-out.
note a line that takes no data ends at the time-out
sim suspend on
start=$EPOCHREALTIME
"$READ" --port "$PORT" --timeout 0.5 >"$T/out" 2>"$T/err" &
reader=$!
ended_by 20 "$reader" || fail "still running after 20 s on a suspended line"
wait "$reader"
STATUS=$?
took=$(elapsed "$start" "$EPOCHREALTIME")
expect 3 "$STAMP: no reply" "zepral6n-read: $PORT: no reply within 0\.5 s"
within 0.5 10 "$took" || fail "ended after $took s"
echo "ended after $took s"
port_released || fail "the port was not let go: $(sim_line)"
sim suspend off
run_read --port "$PORT" --format value
expect 0 '23\.5' ""

note SIGTERM ends the wait on a line that takes no data
sim suspend on
"$READ" --port "$PORT" --timeout 30 >"$T/out" 2>"$T/err" &
reader=$!
wait_until 20 'port_held && grep -q "^SigBlk:.*[1-9a-f]" /proc/$reader/status' ||
  fail "the reader did not take the port"
start=$EPOCHREALTIME
kill -TERM "$reader"
ended_by 10 "$reader" || fail "still running 10 s after SIGTERM"
wait "$reader"
echo "ended $(elapsed "$start" "$EPOCHREALTIME") s after SIGTERM"
sim suspend off

note a reply that comes late is not taken for the next request
# The simulator answers request N with N - 1 (its counter starts at 0000), one at a
# time; the second reply comes after the time-out, 50 ms into the next exchange.
sim count on
"$READ" --port "$PORT" --format csv --count 0 --interval 0.8 --timeout 0.7 >"$T/out" 2>"$T/err" &
reader=$!
first=$(sim_requests)
wait_until 20 '[ "$(sim_requests)" -gt "$first" ]' || fail "no request"
sim late 850
wait_until 20 '[ "$(sim_requests)" -ge $((first + 5)) ]' || fail "the run stopped asking"
wait_until 20 '[ "$(wc -l <"$T/out")" -ge 6 ]' || fail "not every reading was written"
kill -TERM "$reader"
wait_ended 20 "$reader"
sim count off
awk -F, 'NR > 1 && NR <= 6 {
    n = NR - 2
    if ($6 == "ok" && $5 != sprintf("%.1f", n / 10)) { print "reading " n ": " $0; bad = 1 }
    if ($6 == "ok") ok++
  } END { exit bad || ok < 4 }' "$T/out" ||
  fail "a reading carries another request's value: $(cat "$T/out")"
grep -q ',timeout$' "$T/out" || fail "the late reply was not a time-out: $(cat "$T/out")"

note bytes that keep coming do not hold the wait past the time-out
sim silent on
sim junk 1
start=$EPOCHREALTIME
"$READ" --port "$PORT" --timeout 0.2 >"$T/out" 2>"$T/err" &
reader=$!
ended_by 20 "$reader" || fail "still running after 20 s of junk"
wait "$reader"
STATUS=$?
took=$(elapsed "$start" "$EPOCHREALTIME")
sim junk 0
sim silent off
expect 3 "$STAMP: no reply" "zepral6n-read: $PORT: no reply within 0\.2 s"
within 0.2 10 "$took" || fail "ended after $took s"
echo "ended after $took s"
echo "PASS"
