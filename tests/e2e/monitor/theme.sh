#!/usr/bin/env bash
# "Theme" turns the open window dark at once, is stored in the file's exact one-line
# form, and the next start opens dark. A desktop's own dark or light preference (here
# the GTK platform theme, where it is installed) changes none of that.
source "$(dirname "$0")/lib.sh"
start_x
fake_trees # no serial port at all

gtk=/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqgtk3.so
desktop_dark=() desktop_light=()
if [ -e "$gtk" ]; then
  desktop_dark=(QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark)
  desktop_light=(QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita)
fi

start_monitor "${desktop_dark[@]}"
light=$(brightness "$(shot light)")
open_menu
click_word '^Theme$'
awk -v l="$light" 'BEGIN {exit !(l > 0.6)}' || fail "the first start is not light ($light)"
turned_dark() { dark=$(brightness "$(shot dark)"); awk -v d="$dark" 'BEGIN {exit !(d < 0.4)}'; }
wait_until 20 turned_dark || fail "brightness went from $light to $dark"
wait_until 10 test -f "$SETTINGS" || fail "no settings file"
[ "$(cat "$SETTINGS")" = '{"Theme":"Dark"}' ] || fail "settings file holds $(cat "$SETTINGS")"
[ "$(wc -c <"$SETTINGS")" = 17 ] || fail "settings file is not one line with a line feed"
close_monitor || fail "exit status $?"

start_monitor "${desktop_light[@]}"
again=$(brightness "$(shot dark-at-start)")
awk -v d="$again" 'BEGIN {exit !(d < 0.4)}' || fail "the next start is not dark ($again)"
close_monitor || fail "exit status $?"
note "brightness light $light, dark $dark, next start $again"
echo PASS
