#!/usr/bin/env bash
# What a screen reader reads of the window, through the real accessibility bus, while
# only the keyboard is used: the tree of roles, names and values at a first start and
# once connected, a chosen port told as the list's selected option, the connect button
# presented again under its new name, a reading read back from the display's text with
# its text-changed event and announced as a notification, and the failure dialog, named,
# with its text, announced, and giving the focus back when it closes.
source "$(dirname "$0")/a11y_session.sh"
PROBE=$(dirname "$0")/atspi_probe.py
source "$(dirname "$0")/lib.sh"

probe() { "$PYTHON" "$PROBE" "$@" 2>>"$T/probe.err"; }
tree_is() { [ "$(probe tree "$MON_PID")" = "$1" ]; }
focused_is() { [ "$(probe focused "$MON_PID")" = "$1" ]; }
# Events heard since the mark, one a line: "type | role | name | detail1 | data".
mark_events() { MARK=$(wc -l <"$T/events"); }
heard() { tail -n +$((MARK + 1)) "$T/events" | grep -Eq -- "$1"; }
# The controls that took the focus since the mark, "role | name" each, joined by ", ".
focus_path() {
  tail -n +$((MARK + 1)) "$T/events" | sed -n 's/^focus: | \([^|]*\) | \([^|]*\) |.*/\1 | \2/p' |
    paste -sd, - | sed 's/,/, /g'
}
# Presses Tab until the control named $1 has the focus, each time waiting for the focus
# to move on.
tab_to() {
  local i now
  wait_until 20 '[ -n "$(probe focused "$MON_PID")" ]' || fail "nothing has the focus"
  for ((i = 0; i < 8; i++)); do
    now=$(probe focused "$MON_PID")
    [ "$now" = "$1" ] && return 0
    keys Tab
    wait_until 20 '[ "$(probe focused "$MON_PID")" != "$now" ]'
  done
  fail "Tab does not reach \"$1\"; the focus is on \"$(probe focused "$MON_PID")\""
}
compare_tree() {
  wait_until 20 tree_is "'$2'" && return 0
  diff <(echo "$2") <(probe tree "$MON_PID") >"$T/tree.diff"
  fail "the tree $1 differs (expected, then read): $(cat "$T/tree.diff")"
}

start_x
fake_system
start_sim --value 235

# Listening before the monitor starts, so that it sends the events asked for.
: >"$T/events"
"$PYTHON" "$PROBE" listen "$T/events" 2>"$T/listen.err" &
LISTEN_PID=$!
trap 'kill "$LISTEN_PID" 2>/dev/null; cleanup' EXIT
wait_until 20 grep -qx ready "$T/events" || fail "the listener did not start: $(cat "$T/listen.err")"
MARK=0

empty_rows='\n\n\n\n\n\n\n\n\n\n\n' # eleven line feeds, as the probe writes them
rows_re='(\\n){11}'
# window_tree TITLE PORT_VALUE CONNECT_NAME: the window's rows with the display empty.
window_tree() {
  printf '%s\n' "frame | $1 | " "  push button | Status | " "  push button | Actions | " \
    "  combo box | Serial port | $2" "  push button | Rescan ports | " "  push button | $3 | " \
    "  text | Reading | $empty_rows"
}
# The monitor's private mount namespace replaces only /dev and /sys/class/tty: both
# buses listen under /tmp, which it sees.
start_monitor QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
compare_tree "at a first start" "$(window_tree "$TITLE" "(Select one)" Connect)"

# Choose the port and connect, from the keyboard.
focus_window
tab_to "combo box | Serial port"
mark_events
keys Right
wait_until 20 '[ "$(probe get "$MON_PID" "combo box" "Serial port" | cut -d"|" -f2)" = " /dev/ttyACM0 " ]' ||
  fail "choosing a port does not show in the list: $(probe get "$MON_PID" "combo box" "Serial port")"
wait_until 20 heard "'^object:selection-changed \| combo box \| Serial port \| 0 \| /dev/ttyACM0$'" ||
  fail "the choice was not told as the list's selected option: $(tail -n 5 "$T/events")"
wait_until 20 heard "'^focus: \| list item \| /dev/ttyACM0 \|'" ||
  fail "the chosen option was not presented: $(tail -n 5 "$T/events")"
tab_to "push button | Connect"
mark_events
keys space
wait_until 20 focused_is "'push button | Disconnect'" ||
  fail "after the connect the focus is on \"$(probe focused "$MON_PID")\", title \"$(title)\""
[ "$(title)" = "$TITLE (connected)" ] || fail "title is \"$(title)\""
# A name change of the focused button is lost on the way (the bus's event carries the
# object, not the name): the button is presented again, as a newly focused control.
wait_until 20 heard "'^focus: \| push button \| Disconnect \|'" ||
  fail "the connect button was not presented under its new name: $(tail -n 5 "$T/events")"
compare_tree "when connected" "$(window_tree "$TITLE (connected)" /dev/ttyACM0 Disconnect)"

# A reading, read back through the display's text, and the event that tells of it.
mark_events
sim send '~G0235'
reading='[0-9]{2}\.[0-9]{2}\.[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}:  23\.5 C'
display_shows() { probe get "$MON_PID" text Reading | grep -Eq "^Reading \| $reading$rows_re \|"; }
wait_until 20 display_shows || fail "the display's text is $(probe get "$MON_PID" text Reading)"
wait_until 20 heard "'^object:text-changed:insert \| text \| Reading \| 0 \| $reading'" ||
  fail "no text-changed event for the reading: $(tail -n 5 "$T/events")"
# Announced value first: a screen reader would spend seconds on the date.
spoken='23\.5 degrees Celsius, [0-9]{2}:[0-9]{2}:[0-9]{2}'
wait_until 20 heard "'^object:state-changed:showing \| notification \| $spoken \| 1 \|'" ||
  fail "the reading was not announced: $(tail -n 5 "$T/events")"
close_monitor || fail "exit status $?"

# The failure dialog at start-up: an alert named Information with its text, over the
# window, the focus on OK.
remember '{"Port":"/dev/ttyACM7"}'
start_monitor QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
compare_tree "with the failure dialog" "$(window_tree "$TITLE" "(Select one)" Connect)
  alert | Information | 
    panel |  | 
      label | Information | 
      image |  | 
      label | Cannot connect | 
      push button | OK | "
alert=$(probe get "$MON_PID" alert Information)
[ "$(cut -d'|' -f3 <<<"$alert")" = " Cannot connect " ] || fail "the alert is described as: $alert"
focus_window
wait_until 20 focused_is "'push button | OK'" || fail "the focus is on \"$(probe focused "$MON_PID")\""
keys Return
wait_until 20 '! probe tree "$MON_PID" | grep -q "alert |"' || fail "Return did not close the dialog"

# Opened again from the connect button: announced as it opens, and the focus comes back.
tab_to "push button | Connect"
mark_events
keys space
wait_until 20 heard "'^object:state-changed:showing \| alert \| Information \| 1 \|'" ||
  fail "the dialog was not announced: $(tail -n 5 "$T/events")"
wait_until 20 heard "'^focus: \| push button \| OK \|'" || fail "the focus did not move to OK"
# Straight to OK and straight back: a screen reader speaks every control on the way.
[ "$(focus_path)" = "push button | OK" ] || fail "the focus went $(focus_path) to the dialog"
mark_events
keys Return
wait_until 20 focused_is "'push button | Connect'" ||
  fail "after the dialog the focus is on \"$(probe focused "$MON_PID")\""
wait_until 20 heard "'^focus: \| push button \| Connect \|'" || fail "no focus event for Connect"
[ "$(focus_path)" = "push button | Connect" ] || fail "the focus went $(focus_path) from the dialog"
close_monitor || fail "exit status $?"
echo PASS
