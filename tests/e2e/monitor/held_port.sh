#!/usr/bin/env bash
# The remembered port is held by another program, and the monitor runs as root, whom
# the exclusive claim does not stop: it still does not connect. The dialog says
# "Cannot connect", the holder's line keeps its settings and nothing is sent on it;
# once the holder lets go, the connect button connects.
source "$(dirname "$0")/lib.sh"
start_x
fake_system
start_sim --value 235
remember '{"Port":"/dev/ttyACM0"}'

hold_port
held=$(line_settings)

start_monitor
[ "$(title)" = "$TITLE" ] || fail "title is \"$(title)\" beside the holder"
wait_until 20 shows held "'Cannot connect'" || fail "the dialog does not say Cannot connect: $(ocr_text "$OUT/held.png")"
click_button_below '^Cannot$'
sleep 0.5
[ "$(line_settings)" = "$held" ] || fail "the holder's line was changed: $(sim_line)"
grep -q '^rx ' "$T/sim.out" && fail "the sensor received \"$(sim_rx)\""
[ -s "$T/holder.log" ] && fail "the holder received $(od -An -tx1 "$T/holder.log")"
port_held || fail "the holder's claim was taken away: $(sim_line)"

release_port
click_connect
wait_until 20 '[ "$(title)" = "$TITLE (connected)" ]' || fail "no connect once the port was free: \"$(title)\""
port_held || fail "the monitor does not hold the port: $(sim_line)"
close_monitor || fail "exit status $?"
echo PASS
