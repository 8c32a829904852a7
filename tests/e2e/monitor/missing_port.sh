#!/usr/bin/env bash
# A remembered port that is not there: the window opens with the failure dialog over
# it, titled plainly; a damaged settings file gives the two error lines, the light theme
# and no reconnect.
source "$(dirname "$0")/lib.sh"
start_x
fake_trees # no serial port at all
remember '{"Port":"/dev/ttyACM7"}'

start_monitor
[ "$(title)" = "$TITLE" ] || fail "title is \"$(title)\""
# The dialog over the content, with the window (a loaded machine may show it a moment
# later).
wait_until 20 shows dialog "'Cannot connect'" || fail "the dialog does not say Cannot connect: $(ocr_text "$OUT/dialog.png")"
text=$(ocr_text "$OUT/dialog.png")
grep -q 'Information' <<<"$text" || fail "the dialog has no title Information: $text"
click_button_below '^Cannot$'
wait_until 20 '! shows dialog-closed "Cannot connect"' || fail "OK did not close the dialog"
close_monitor || fail "exit status $?"

# Closing the window while the dialog is still open ends the program all the same.
start_monitor
close_monitor || fail "exit status $? when closed with the dialog open"

# Damaged settings: reported, light theme, no reconnect attempt.
start_sim
printf '{"Port":"/dev/ttyACM0","Theme":"Dark"' >"$SETTINGS"
start_monitor
[ "$(title)" = "$TITLE" ] || fail "a reconnect was tried: \"$(title)\""
bright=$(brightness "$(shot damaged-settings)")
awk -v b="$bright" 'BEGIN {exit !(b > 0.6)}' || fail "not the light theme ($bright)"
grep -qx 'Preferences load error:' "$T/mon.err" || fail "no load error reported: $(cat "$T/mon.err")"
[ "$(grep -A1 -x 'Preferences load error:' "$T/mon.err" | wc -l)" = 2 ] || fail "no cause line"
grep -q 'exclusive=1' "$T/sim.out" && fail "the sensor's port was opened"
close_monitor || fail "exit status $?"
[ "$(cat "$SETTINGS")" = '{"Port":"/dev/ttyACM0","Theme":"Dark"' ] || fail "the damaged file was changed"
echo PASS
