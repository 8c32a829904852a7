# Shared set-up of the end-to-end tests: the real program in a real X window (Xvfb),
# a temporary HOME, and fake /dev and /sys/class/tty trees bound over the real ones in
# a private mount namespace, so that only the simulated sensor is ever opened.
# Sourced by each test; BUILD is the build directory, OUT where screenshots are kept.
set -uo pipefail

: "${BUILD:?BUILD must name the build directory}"
MONITOR=$BUILD/zepral6n
# Built outside the sanitizer builds (whose runtime must be the first library loaded).
ENV_GUARD=$BUILD/tests/libzepral_environment_guard.so
[ -e "$ENV_GUARD" ] || ENV_GUARD=""
SIM=$BUILD/tools/sensor-sim
XWIN=$BUILD/tools/xwin
TITLE="Monitor ZEPRAL-6N"
source "$(dirname "${BASH_SOURCE[0]}")/../../support/fake_system.sh"

[ "$(id -u)" -eq 0 ] || skip "needs root for a private mount namespace"
for tool in Xvfb xdotool import convert tesseract unshare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

T=$(mktemp -d /tmp/zepral-e2e.XXXXXX)
OUT=${OUT:-$T/out}
mkdir -p "$OUT" "$T/home" "$T/run"
chmod 700 "$T/run"
export HOME=$T/home XDG_RUNTIME_DIR=$T/run
# Without a session bus the toolkit's accessibility bridge would have D-Bus start one
# for the display, which outlives the test. A test that wants a bus brings its own.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=$T/no-session-bus}
SETTINGS=$HOME/.config/qt-prefs/org.zepral6n.monitor/preferences.json
SIM_PID="" MON_PID="" XVFB_PID=""

cleanup() {
  [ -n "$MON_PID" ] && kill -9 "$MON_PID" 2>/dev/null
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  end_jobs
  rm -rf "$T"
}
trap cleanup EXIT

dump_logs() {
  for f in "$T"/mon.out "$T"/mon.err "$T"/sim.out; do
    [ -f "$f" ] && { echo "== $(basename "$f")"; tail -n 20 "$f"; }
  done
}


start_x() {
  # -noreset: the server would otherwise reset when its last client leaves, and refuse
  # the next program that connects meanwhile.
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$T/display" 2>"$T/xvfb.log" &
  XVFB_PID=$!
  wait_until 30 test -s "$T/display" || fail "Xvfb did not start"
  export DISPLAY=:$(cat "$T/display")
}

# The fake trees: /dev with what the toolkit needs, /sys/class/tty describing ttyACM0
# as a USB port of the sensor (vendor 0483, product a26a).
fake_system() {
  fake_trees
  sysfs_usb_port ttyACM0 0483 a26a
}

# The simulated sensor (start_sim) is linked into the fake /dev as ttyACM0.
SIM_LINK=$T/dev/ttyACM0
# Commands to it are not waited for: what they do shows in the window. sim_done waits
# until it has carried out every command sent before.
sim() { echo "$*" >&"$SIMFD"; }
SYNCS=0
sim_done() {
  SYNCS=$((SYNCS + 1))
  sim "sync $SYNCS"
  wait_until 20 'grep -qx "sync $SYNCS" "$T/sim.out"' || fail "the simulator did not carry out its commands"
}
sim_rx() { grep '^rx ' "$T/sim.out" | sed 's/^rx //' | tr '\n' ' ' | sed 's/ $//'; }

remember() { mkdir -p "$(dirname "$SETTINGS")" && printf '%s\n' "$1" >"$SETTINGS"; }

# launch_monitor [VAR=VALUE...]: the program in the background with the fake trees over
# /dev and /sys/class/tty, its output in $T/mon.out and $T/mon.err, MON_PID its process.
launch_monitor() {
  : >"$T/mon.out"; : >"$T/mon.err"
  env "$@" unshare -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" \
    env ${ENV_GUARD:+LD_PRELOAD="$ENV_GUARD"} "$MONITOR" >>"$T/mon.out" 2>>"$T/mon.err" &
  MON_PID=$!
}
# The same, then waits for its X window, WID.
start_monitor() {
  launch_monitor "$@"
  WID=""
  # Generous: a sanitizer build on a loaded machine starts many times slower.
  window_found() {
    WID=$(xdotool search --name "^$TITLE" 2>/dev/null | head -n 1)
    [ -n "$WID" ] || { kill -0 "$MON_PID" 2>/dev/null || fail "the monitor ended before showing its window"; false; }
  }
  wait_until 30 window_found || fail "no window appeared"
  wait_until 20 window_viewable || fail "the window was not mapped"
  wait_until 20 window_painted || fail "the window's first frame was not drawn"
}
window_viewable() { xwininfo -id "$WID" 2>/dev/null | grep -q 'IsViewable'; }
# The first frame is on the screen: the window's area holds more than one colour.
window_painted() {
  local colours
  colours=$(import -window root -crop "$(geometry)+0+0" +repage -format %k info: 2>/dev/null)
  [ "${colours:-0}" -gt 1 ]
}
title() { xdotool getwindowname "$WID"; }
geometry() { xdotool getwindowgeometry "$WID" | awk '/Geometry/ {print $2}'; }

# Asks the window to close as a window manager does; gives the exit status.
close_monitor() {
  "$XWIN" close "$WID"
  wait_until 30 '! kill -0 "$MON_PID" 2>/dev/null' || fail "the monitor did not end after the close request"
  wait "$MON_PID"
  local status=$?
  MON_PID=""
  return $status
}

# A screenshot of the window, kept among the test's outputs.
shot() {
  local name=$1
  local g
  g=$(geometry)
  import -window root -crop "${g}+0+0" "$OUT/$name.png"
  echo "$OUT/$name.png"
}
shot_root() { import -window root -crop 640x480+0+0 "$OUT/$1.png"; echo "$OUT/$1.png"; }

# Every OCR goes through ocr, with one thread: tesseract's OpenMP threads spin against
# each other on a busy machine (ten times slower there). Set for tesseract alone; the
# build's nproc honours the same variable.
ocr() { OMP_THREAD_LIMIT=1 tesseract "$@"; }
# OCR reads dark text on a light ground: a dark theme's screen is turned over first.
ocr_polarity() {
  local b
  b=$(convert "$1" -crop "$(geometry)+0+0" -colorspace Gray -format '%[fx:mean]' info:)
  awk -v b="$b" 'BEGIN {if (b < 0.4) print "-colorspace Gray -negate -threshold 60%"}'
}
# Words on the screen with their centres in window coordinates: "x y word". The page
# is read as scattered words (psm 11) unless told otherwise (6: lines of text, which
# finds words that stand apart less well).
ocr_words() {
  local img=$1 psm=${2:-11}
  convert "$img" -scale 300% $(ocr_polarity "$img") "$T/ocr.png"
  ocr "$T/ocr.png" - --psm "$psm" tsv 2>/dev/null |
    awk -F'\t' 'NR > 1 && $12 != "" && $11 > 30 {printf "%d %d %s\n", ($7 + $9 / 2) / 3, ($8 + $10 / 2) / 3, $12}'
}
ocr_text() {
  convert "$1" -scale 300% $(ocr_polarity "$1") "$T/ocr-text.png"
  ocr "$T/ocr-text.png" - --psm 6 2>/dev/null
}
# shows NAME REGEX: a screenshot of the window, kept as NAME, reads as text that matches.
shows() { ocr_text "$(shot "$1")" | grep -Eq -- "$2"; }
# Clicks the first word on screen that matches the pattern, looking again for a while
# as long as it is not there yet (a menu that is still opening).
click_word() {
  wait_until 20 word_at "'$1'" || fail "no \"$1\" on the screen"
  xdotool mousemove --window "$WID" $POS click 1
}
# word_at PATTERN: whether a word on the screen now matches; POS is where.
word_at() {
  POS=$(ocr_words "$(shot_root "find-$RANDOM")" | awk -v p="$1" '$3 ~ p {print $1, $2; exit}')
  [ -n "$POS" ]
}
# Clicks the button centred below the words matching the pattern (a dialog's OK,
# which OCR does not read inside its frame): the first dark pixel under them on the
# window's middle column belongs to the button, its edge or its label.
click_button_below() {
  local pattern=$1 img pos x y g w edge
  img=$(shot_root "find-$RANDOM")
  pos=$(ocr_words "$img" 6 | awk -v p="$pattern" '$3 ~ p {print $1, $2; exit}')
  [ -n "$pos" ] || fail "no \"$pattern\" on the screen"
  read -r _ y <<<"$pos"
  g=$(geometry); w=${g%x*}; x=$((w / 2))
  edge=$(convert "$img" -crop "1x90+$x+$((y + 10))" -colorspace Gray txt:- |
    awk -F'[,:() ]+' 'NR > 1 && $0 ~ /gray/ {v = $0; sub(/.*gray\(/, "", v); sub(/[%)].*/, "", v); if (v + 0 < 60) {print $2; exit}}')
  [ -n "$edge" ] || fail "no button below \"$pattern\""
  click_at "$x" $((y + 10 + edge + 10))
}
click_at() { xdotool mousemove --window "$WID" "$1" "$2" click 1; }
# btnConnect is the last control of the toolbar, at its right end.
click_connect() {
  local g w
  g=$(geometry); w=${g%x*}
  click_at $((w - 22)) 20
}
open_menu() {
  click_word '^\+$'
  sleep 0.4
}
brightness() { convert "$1" -colorspace Gray -format '%[fx:mean]' info:; }

# Keys as the keyboard types them, to the window that has the X input focus.
focus_window() { xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"; }
keys() { xdotool key --delay 80 "$@"; }
# Whether the action menu is on the screen, read back by OCR.
menu_shown() { ocr_words "$(shot_root "menu-$RANDOM")" | awk '$3 ~ /^Temperature$/ {t = 1} $3 ~ /^Theme$/ {h = 1} END {exit !(t && h)}'; }
