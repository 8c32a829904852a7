#!/usr/bin/env bash
# The keyboard alone: Shift+Tab from the first control (the port list) to the menu
# button, Space opens the action menu, Escape closes it with nothing sent, Down opens it
# again with its first item current, and Enter on "Temperature" sends the request and shows the reading.
source "$(dirname "$0")/lib.sh"
start_x
fake_system
start_sim --value 235
remember '{"Port":"/dev/ttyACM0"}'

start_monitor
[ "$(title)" = "$TITLE (connected)" ] || fail "title is \"$(title)\""
focus_window
keys shift+Tab space
wait_until 20 menu_shown || fail "Space on the menu button did not open the menu"
keys Escape
wait_until 20 '! menu_shown' || fail "Escape did not close the menu"
[ -z "$(sim_rx)" ] || fail "closing the menu sent \"$(sim_rx)\""

keys Down
wait_until 20 menu_shown || fail "Down on the menu button did not open the menu"
keys Return
wait_until 10 '[ "$(sim_rx)" = "7e 47" ]' || fail "the sensor received \"$(sim_rx)\""
wait_until 20 shows reading "'23[.,]5 C'" || fail "no reading on screen: $(ocr_text "$OUT/reading.png")"
# By the time the reading is shown, a request sent on Escape would have arrived too.
[ "$(sim_rx)" = "7e 47" ] || fail "the sensor received \"$(sim_rx)\" in all"
close_monitor || fail "exit status $?"
echo PASS
