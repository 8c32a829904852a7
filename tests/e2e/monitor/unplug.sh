#!/usr/bin/env bash
# The sensor pulled while connected: the state stays connected until the user
# disconnects, a request reports the write's error on standard output, nothing hangs.
source "$(dirname "$0")/lib.sh"
start_x
fake_system
start_sim
remember '{"Port":"/dev/ttyACM0"}'

start_monitor
[ "$(title)" = "$TITLE (connected)" ] || fail "title is \"$(title)\""
sim unplug
wait_until 10 grep -q '^unplugged' "$T/sim.out" || fail "the simulator did not unplug"
sleep 1
[ "$(title)" = "$TITLE (connected)" ] || fail "the unplug changed the title to \"$(title)\""
open_menu
click_word '^Temperature$'
wait_until 10 test -s "$T/mon.out" || fail "no line for the failed write"
note "write error: $(cat "$T/mon.out")"
[ "$(wc -l <"$T/mon.out")" = 1 ] || fail "expected one line, got: $(cat "$T/mon.out")"
click_connect
wait_until 10 '[ "$(title)" = "$TITLE (not connected)" ]' || fail "title is \"$(title)\" after the disconnect"
shot unplugged >/dev/null
close_monitor || fail "exit status $?"
echo PASS
