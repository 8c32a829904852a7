#!/usr/bin/env bash
# A remembered port on the simulated sensor: connected at start with the sensor's line
# settings, a reading asked for from the menu and seen on screen, readings sent without
# a request, damaged input, then a disconnect and a request that has nowhere to go.
source "$(dirname "$0")/lib.sh"
start_x
fake_system
start_sim --value 235
remember '{"Port":"/dev/ttyACM0"}'

start_monitor
[ "$(title)" = "$TITLE (connected)" ] || fail "title is \"$(title)\""
line=$(sim_line)
for want in speed=115200 csize=8 parity=none stop=1 rtscts=0 xonxoff=0 raw=1 vmin=1 vtime=0 exclusive=1; do
  [[ " $line " == *" $want "* ]] || fail "the sensor sees \"$line\", not $want"
done
ocr_text "$(shot connected)" | grep -q '/dev/ttyACM' || fail "the port is not shown in the list"

open_menu
shot_root menu-open >/dev/null
click_word '^Temperature$'
wait_until 10 '[ "$(sim_rx)" = "7e 47" ]' || fail "the sensor received \"$(sim_rx)\""
# The display font's zero has a dot in it, which OCR now and then reads as @ or O.
d='[0-9O@]'
wait_until 20 shows reading "'$d{2}\.$d{2}\.$d{4} $d{2}:$d{2}:$d{2}: +23[.,]5 C'" ||
  fail "no reading of 23.5 on screen: $(ocr_text "$OUT/reading.png")"

# Without a request.
sim value -12
sim send '~G-012'
# OCR reads the short minus now and then as a dash or a tilde.
wait_until 20 shows unrequested "'[-~=–—]1[.,]2 C'" ||
  fail "the unrequested reply is not shown: $(ocr_text "$OUT/unrequested.png")"

# Damaged input: no complete frame, so the screen keeps what it showed.
before=$(shot before-damage)
sim 'send xx\x00~X1234~Q\r\n'
sim 'send ~G1'
sim_done
sleep 0.5
after=$(shot after-damage)
[ "$(compare -metric AE "$before" "$after" null: 2>&1)" = 0 ] || fail "damaged input changed the screen"

# Disconnect: the title says so and the sensor sees the port released.
click_connect
wait_until 10 '[ "$(title)" = "$TITLE (not connected)" ]' || fail "title is \"$(title)\" after the disconnect"
wait_until 10 port_released || fail "the port was not released: $(sim_line)"
open_menu
click_word '^Temperature$'
sleep 0.5
[ "$(wc -l <"$T/mon.out")" = 1 ] || fail "expected one line on standard output, got: $(cat "$T/mon.out")"
[ "$(sim_rx)" = "7e 47" ] || fail "bytes reached the sensor after the disconnect: $(sim_rx)"

close_monitor || fail "exit status $?"
grep -q '"Port":"/dev/ttyACM0"' "$SETTINGS" || fail "the port is not remembered"
echo PASS
