#!/usr/bin/env bash
# The file for node_exporter's textfile collector: replaced whole at every reading, so
# that neither a reader polling it during 200 writes nor the collector scraping it
# meanwhile ever sees part of one; and each file as the collector exports it.
source "$(dirname "$0")/lib.sh"
start_sim --value 235,-12
mkdir "$T/textfile"
FILE=$T/textfile/zepral6n.prom

note the collector rejects a sample time stamp
# So that a pass below means something: the helper fails on a file the collector skips.
printf '# TYPE zepral6n_reading_ok gauge\nzepral6n_reading_ok{port="x"} 1 1797402545250\n' >"$FILE"
$PYTHON "$HERE/node_exporter.py" scrape "$T/textfile" >"$T/exported" 2>"$T/exported.err"
case $? in
  1) grep -q 'client-side timestamps' "$T/exported.err" || fail "why: $(cat "$T/exported.err")" ;;
  77) skip "$(cat "$T/exported.err")" ;;
  *) fail "a sample time stamp was accepted: $(cat "$T/exported")" ;;
esac
rm "$FILE"

note 200 readings, polled and scraped meanwhile
"$READ" --port "$PORT" --count 200 --interval 0.1 --format prometheus --output "$FILE" \
  >"$T/out" 2>"$T/err" &
pid=$!
# A plain reader polls far more often than the collector can scrape: it looks for a
# torn file, the collector for one it rejects.
$PYTHON "$HERE/poll_metrics.py" --port "$PORT" --celsius 23.5,-1.2 "$FILE" "$T/stop" \
  >"$T/poll.out" 2>"$T/poll.err" &
poller=$!
$PYTHON "$HERE/node_exporter.py" poll "$T/textfile" "$T/stop" --samples 13 \
  >"$T/scrape.out" 2>"$T/scrape.err" &
scraper=$!
# Twenty seconds of readings; the cap leaves room for a loaded machine.
wait_ended 120 "$pid"
STATUS=$?
touch "$T/stop"
wait_ended 30 "$poller" || fail "a reader saw a partial file: $(cat "$T/poll.err")"
wait_ended 30 "$scraper" || fail "the collector: $(cat "$T/scrape.err")"
note "$(cat "$T/poll.out"); $(cat "$T/scrape.out")"
expect 0 "" ""
[ "$(sim_requests)" = 200 ] || fail "$(sim_requests) readings, not 200"
# The last of the 200 readings, and nothing else left in the directory.
exported "$T/textfile"
expect_exported "$PORT" -1.2 ok || fail "the last file: $(cat "$T/exported")"
[ "$(ls -A "$T/textfile")" = zepral6n.prom ] || fail "left behind: $(ls -A "$T/textfile")"
[ "$(stat -c %a "$FILE")" = 644 ] || fail "mode $(stat -c %a "$FILE")"

note a failed reading replaces the file too
sim value 12a4
run_read --port "$PORT" --format prometheus --output "$FILE"
[ "$STATUS" = 4 ] || fail "exit status $STATUS"
exported "$T/textfile"
expect_exported "$PORT" - err || fail "the failed reading's file: $(cat "$T/exported")"
echo PASS
