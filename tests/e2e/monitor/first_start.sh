#!/usr/bin/env bash
# First start: plain title, fixed size, the 512 by 512 icon, the settings directory
# chain but no file, the same size whatever scale the user's environment asks for, and
# status 0 when the window is closed.
source "$(dirname "$0")/lib.sh"
start_x
fake_trees # no serial port at all

start_monitor
[ "$(title)" = "$TITLE" ] || fail "title is \"$(title)\""
hints=$("$XWIN" hints "$WID")
read -r _ min _ max <<<"$hints"
[ "$min" = "$max" ] || fail "the window is resizable: $hints"
[ "$min" = "$(geometry)" ] || fail "hints $hints but the window is $(geometry)"
[ "$("$XWIN" icon "$WID" "$T/icon.rgba")" = "512x512" ] || fail "icon sizes: $("$XWIN" icon "$WID")"
# The window system holds the compiled-in icon's pixels (give or take a rounding step).
icon_png=$(dirname "$0")/../../../resources/icon.png
off=$(compare -metric AE -fuzz 1% -size 512x512 -depth 8 "rgba:$T/icon.rgba" "$icon_png" null: 2>&1)
[ "$off" = 0 ] || fail "$off pixels of the window's icon differ from icon.png"
img=$(shot first-start)
ocr_text "$img" | grep -Eq 'Select ?one' || fail "the port list does not show (Select one)"
size=$(geometry)
close_monitor || fail "exit status $? after the close request"
grep -qx 'No serial ports found!' "$T/mon.out" || fail "no 'No serial ports found!' line"

dir=$(dirname "$SETTINGS")
for d in "$HOME/.config" "$HOME/.config/qt-prefs" "$dir"; do
  [ "$(stat -c %a "$d")" = 700 ] || fail "$d has mode $(stat -c %a "$d")"
done
[ ! -e "$SETTINGS" ] || fail "a settings file was written on a first start"

# A scale that the user set for the toolkit has no effect.
start_monitor QT_SCALE_FACTOR=2 QT_SCREEN_SCALE_FACTORS=3 QT_FONT_DPI=192 QT_ENABLE_HIGHDPI_SCALING=0
[ "$(geometry)" = "$size" ] || fail "with the user's scale the window is $(geometry), not $size"
close_monitor || fail "exit status $?"
note "window $size, hints $hints"
echo PASS
