#!/usr/bin/env bash
# The file for node_exporter's textfile collector: replaced whole at every reading, so
# that a reader polling it during 200 writes never sees part of one.
source "$(dirname "$0")/lib.sh"
start_sim --value 235,-12
mkdir "$T/textfile"
FILE=$T/textfile/zepral6n.prom

"$READ" --port "$PORT" --count 200 --interval 0.1 --format prometheus --output "$FILE" \
  >"$T/out" 2>"$T/err" &
pid=$!
$PYTHON "$HERE/poll_metrics.py" --port "$PORT" --celsius 23.5,-1.2 "$FILE" "$T/stop" \
  >"$T/poll.out" 2>"$T/poll.err" &
poller=$!
wait "$pid"
STATUS=$?
touch "$T/stop"
wait "$poller" || fail "a reader saw a partial file: $(cat "$T/poll.err")"
note "$(cat "$T/poll.out")"
expect 0 "" ""
[ "$(sim_requests)" = 200 ] || fail "$(sim_requests) readings, not 200"
# The last of the 200 readings, and nothing else left in the directory.
$PYTHON "$HERE/check_metrics.py" --port "$PORT" --celsius -1.2 --ok 1 "$FILE" || fail "the last file"
[ "$(ls -A "$T/textfile")" = zepral6n.prom ] || fail "left behind: $(ls -A "$T/textfile")"
[ "$(stat -c %a "$FILE")" = 644 ] || fail "mode $(stat -c %a "$FILE")"

note a failed reading replaces the file too
sim value 12a4
run_read --port "$PORT" --format prometheus --output "$FILE"
[ "$STATUS" = 4 ] || fail "exit status $STATUS"
$PYTHON "$HERE/check_metrics.py" --port "$PORT" --celsius - --ok 0 "$FILE" || fail "the failed reading's file"
echo PASS
