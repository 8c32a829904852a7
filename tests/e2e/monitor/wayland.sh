#!/usr/bin/env bash
# On a Wayland desktop: weston, drawing into the Xvfb through its X11 backend, so that
# xdotool clicks reach it. With DISPLAY there too the monitor comes up on X11 by
# itself. Natively (QT_QPA_PLATFORM=wayland), a click on "+" that comes back from
# another client opens the menu as a pop-up of the window, not as a window of its own,
# and its items work. The client's side of the protocol is read in its WAYLAND_DEBUG log.
source "$(dirname "$0")/lib.sh"
command -v weston >/dev/null || skip "weston is not installed"
command -v weston-flower >/dev/null || skip "weston-flower is not installed"
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
  skip "the toolkit's Wayland plugin (qt6-wayland) is not installed"

start_x
fake_system
start_sim --value 235
remember '{"Port":"/dev/ttyACM0"}'

WESTON_PID="" OTHER_PID=""
trap '[ -n "$OTHER_PID" ] && kill "$OTHER_PID"; [ -n "$WESTON_PID" ] && kill "$WESTON_PID"; cleanup' EXIT
SOCKET=zepral-e2e-$$
# Weston's X window is smaller than the screen and the pointer starts outside it: a
# window mapped under the pointer may never hear that the pointer is in it, and then
# takes no motion (its clicks land where its own pointer was, on its panel's launcher).
xdotool mousemove 1020 764
weston --backend=x11-backend.so --socket="$SOCKET" --width=1000 --height=740 --use-pixman \
  --no-config --idle-time=0 >"$T/weston.log" 2>&1 &
WESTON_PID=$!
weston_up() { XWID=$(xdotool search --class '^Weston Compositor$' 2>/dev/null | head -n 1); [ -n "$XWID" ]; }
wait_until 30 'test -S "$XDG_RUNTIME_DIR/$SOCKET" && weston_up' ||
  { tail -n 20 "$T/weston.log"; fail "weston did not start"; }

# DISPLAY and WAYLAND_DISPLAY both set: an X window, and not a word of Wayland.
start_monitor WAYLAND_DISPLAY="$SOCKET" WAYLAND_DEBUG=client
[ "$(title)" = "$TITLE (connected)" ] || fail "title is \"$(title)\""
! grep -q 'wl_display' "$T/mon.err" || fail "the monitor spoke Wayland with DISPLAY set"
close_monitor || fail "exit status $?"

# Natively. From here the window is weston's, which fills the screen from its corner.
WID=$XWID
shot_root() { import -window root -crop "$(geometry)+0+0" "$OUT/$1.png"; echo "$OUT/$1.png"; }
log() { grep -E "$1" "$T/mon.err"; }
launch_monitor QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$SOCKET" WAYLAND_DEBUG=client
wait_until 30 'log "wl_keyboard@[0-9]+\.enter"' >/dev/null ||
  fail "the window did not get the keyboard focus"
[ "$(log 'get_toplevel' | wc -l)" = 1 ] || fail "not one toplevel at start: $(log get_toplevel)"
# Where "+" is, looked for while the window is active (OCR does not find it on the
# whole screen, nor on the inactive window): on the window alone, the largest area in
# the light theme's window colour, the surest "+" read there (the port list's arrow
# reads as one too).
window_box() {
  convert "$1" -fill black +opaque '#EFEFEF' -fill white -opaque '#EFEFEF' \
    -define connected-components:verbose=true -connected-components 4 null: |
    awk '$NF == "srgb(255,255,255)" && $4 > most {most = $4; box = $2} END {print box}'
}
find_plus() {
  local img box
  img=$(shot_root native)
  box=$(window_box "$img")
  [ -n "$box" ] || return 1
  convert "$img" -crop "$box" +repage -scale 300% "$T/window.png"
  read -r _ x y <<<"${box//+/ }"
  PLUS=$(ocr "$T/window.png" - --psm 11 tsv 2>/dev/null |
    awk -F'\t' -v x="$x" -v y="$y" '$12 == "+" && $11 > 80 && $11 > best {
      best = $11; at = sprintf("%d %d", x + ($7 + $9 / 2) / 3, y + ($8 + $10 / 2) / 3)}
      END {print at}')
  [ -n "$PLUS" ]
}
wait_until 30 find_plus || fail "no \"+\" on weston's screen"

# Another client takes the focus: our window is no longer active.
WAYLAND_DISPLAY=$SOCKET weston-flower >/dev/null 2>&1 &
OTHER_PID=$!
wait_until 20 'log "wl_keyboard@[0-9]+\.leave"' >/dev/null || fail "the window kept the keyboard focus"
shot_root inactive >/dev/null

# The click waits until weston has taken the move and draws its cursor over "+".
read -r PX PY <<<"$PLUS"
near() { import -window root -crop "40x40+$((PX - 20))+$((PY - 20))" "$T/near-$1.png"; }
moved() { near now; [ "$(compare -metric AE "$T/near-before.png" "$T/near-now.png" null: 2>&1)" != 0 ]; }
near before
xdotool mousemove --window "$WID" "$PX" "$PY"
wait_until 20 moved || { shot_root no-cursor >/dev/null; fail "weston drew no cursor over \"+\""; }
xdotool click 1
wait_until 20 'log "get_popup"' >/dev/null ||
  { shot_root no-popup >/dev/null; fail "no xdg pop-up for the menu: $(log 'get_toplevel|get_popup')"; }
[ "$(log 'get_toplevel' | wc -l)" = 1 ] || fail "the menu became a toplevel: $(log get_toplevel)"
shot_root menu-open >/dev/null
click_word '^Temperature$'
wait_until 10 '[ "$(sim_rx)" = "7e 47" ]' || fail "the sensor received \"$(sim_rx)\""
wait_until 20 shows reading "'23[.,]5 C'" || fail "no reading of 23.5 on screen"
kill -0 "$MON_PID" || fail "the monitor ended"
note "popup: $(log 'get_popup' | head -n 1)"
echo PASS
