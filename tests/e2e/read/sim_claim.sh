#!/usr/bin/env bash
# The simulated sensor's port behaves as a real one when its users go: the exclusive
# claim of a program killed while it holds it goes with the last open file, so the
# next reader gets the port; while any other program still has it open the claim stays.
# The port's lock goes with the killed program's open file by itself.
source "$(dirname "$0")/lib.sh"
start_sim --value 235
holder_log=$T/holder.log

# kill_holder: SIGKILL, as a crashed program ends, then reaped (SIGKILL cannot be
# caught, so the wait is short).
kill_holder() {
  kill -KILL "$HOLDER"
  wait "$HOLDER" 2>/dev/null
}

note a claim stays while its holder lives, whoever else opens and closes the port
hold_port
run_read --port "$PORT" --timeout 2
expect 2 "$STAMP: in use by another program" "zepral6n-read: $PORT is in use by another program"
port_held || fail "the claim went with another program's close: $(sim_line)"

note the claim of a killed holder goes with its open file
kill_holder
wait_until 20 port_released || fail "the claim outlived its holder: $(sim_line)"
run_read --port "$PORT" --timeout 2 --format value
expect 0 '23\.5' ""

note "a killed holder's claim stays while another program has the port open"
sleep 300 <>"$PORT" &
opener=$!
wait_until 20 '[ "$(readlink /proc/$opener/fd/0)" = "$PORT" ]' || fail "the other program did not open the port"
rm -f "$holder_log"
hold_port
kill_holder
run_read --port "$PORT" --timeout 1
expect 2 "$STAMP: in use by another program" "zepral6n-read: $PORT is in use by another program"
port_held || fail "the claim went while another program had the port open: $(sim_line)"
kill -KILL "$opener"
wait "$opener" 2>/dev/null
wait_until 20 port_released || fail "the claim outlived the port's last user: $(sim_line)"
run_read --port "$PORT" --timeout 2 --format value
expect 0 '23\.5' ""

note the lock of a killed holder goes by itself
/usr/bin/python3 "$HERE/../../support/hold_port.py" --lock "$PORT" "$T/locked" &
HOLDER=$!
wait_until 20 test -e "$T/locked" || fail "the holder did not lock the port"
run_read --port "$PORT" --timeout 1
expect 2 "$STAMP: in use by another program" "zepral6n-read: $PORT is in use by another program"
kill_holder
run_read --port "$PORT" --timeout 2 --format value
expect 0 '23\.5' ""
echo PASS
