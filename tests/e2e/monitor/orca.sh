#!/usr/bin/env bash
# What Orca, the screen reader, says while only the keyboard is used: the port list first,
# the port chosen in it, the connect button's new name once connected, a reading asked
# for from the menu, its value before its time, and the failure dialog's text, whether
# the dialog or the window's focus comes first. Orca runs with no speech engine and
# writes each phrase it would speak to its debug log as "SPEECH OUTPUT: '...'", beside
# its handling of every event: the log is the check, and it must show no error for our
# events.
A11Y_TOOLS=orca
source "$(dirname "$0")/a11y_session.sh"
source "$(dirname "$0")/lib.sh"

LOG=$T/orca.log
ORCA_PID=""
trap '[ -n "$ORCA_PID" ] && kill "$ORCA_PID" 2>/dev/null; cleanup' EXIT
mark() { MARK=$(wc -l <"$LOG"); }
# What Orca said since the mark, a phrase a line (each still followed by its voice).
spoken() { tail -n +$((MARK + 1)) "$LOG" | sed -n "s/.*SPEECH OUTPUT: '//p"; }
# said PATTERN WHAT: waits for Orca to say what matches since the mark.
said() {
  local pattern=$1
  wait_until 30 'spoken | grep -Eq -- "$pattern"' && return 0
  fail "Orca said nothing matching \"$pattern\" $2; it said: $(spoken | tr '\n' '|')"
}

start_x
fake_system
start_sim --value 235

# Settings of its own: no speech engine (the phrases still reach the log), no braille.
mkdir -p "$T/orca"
cat >"$T/orca/user-settings.conf" <<'EOF'
{"general": {"speechServerFactory": "", "enableBraille": false, "firstStart": false},
 "profiles": {"default": {"profile": ["Default", "default"]}},
 "pronunciations": {}, "keybindings": {}}
EOF
# Orca refuses to start beside another Orca of the same user anywhere on the machine; a
# process namespace of its own shows it none. Its log is written line by line (Orca
# buffers it), so that each phrase can be waited for as it comes.
ORCA_LOG=$LOG unshare --pid --fork --kill-child --mount-proc -- "$PYTHON" -c '
import builtins, os, runpy, sys
log, plain = os.environ["ORCA_LOG"], builtins.open
builtins.open = lambda f, *a, **k: plain(f, "w", buffering=1) if f == log else plain(f, *a, **k)
sys.argv[0] = "orca"
runpy.run_path("/usr/bin/orca", run_name="__main__")' -u "$T/orca" --debug-file="$LOG" \
  >"$T/orca.out" 2>&1 &
ORCA_PID=$!
MARK=0
wait_until 30 '[ -s "$LOG" ] && spoken | grep -q "Screen reader on"' ||
  fail "Orca did not start: $(tail -n 5 "$T/orca.out")"

# No setting forces the toolkit's accessibility on: a running screen reader does.
start_monitor
focus_window
said '^Serial port combo box' "when the window took the focus"
! spoken | grep -q 'Status' || fail "Orca spoke of the status icon at start: $(spoken | tr '\n' '|')"
mark
keys Right
said '/dev/ttyACM0' "when the port was chosen"

mark
keys Tab Tab
said '^Connect push button' "on Tab"
mark
keys space
said '^Disconnect push button' "after the connect"
wait_until 20 '[ "$(title)" = "$TITLE (connected)" ]' || fail "title is \"$(title)\""

# Back to "+", the menu, and Temperature: the simulator answers the request.
mark
keys Tab
said '^Actions push button' "on Tab"
mark
keys space
said '^Temperature' "when the menu opened"
mark
keys Return
# The value first, then the time, after the role only.
said '^(notification )?23\.5 degrees Celsius, [0-9]{2}:[0-9]{2}:[0-9]{2}' "for the reading"

close_monitor || fail "exit status $?"

# The failure dialog at start-up is up before the window has the focus (a desktop may
# give it the focus a moment later): its text is heard when the window takes the focus,
# and again each time the focus comes back to it while the dialog is up.
PROBE=$(dirname "$0")/atspi_probe.py
remember '{"Port":"/dev/ttyACM7"}'
start_monitor
dialog_up() { "$PYTHON" "$PROBE" tree "$MON_PID" 2>/dev/null | grep -q '^  alert | Information | '; }
wait_until 20 dialog_up || fail "the failure dialog is not on the accessibility bus"
mark
focus_window
said '^Cannot connect' "when the window took the focus with the dialog up"
# The root window takes the focus; the toolkit tells of the deactivation only once it is
# sure no other window of its own takes the focus, so wait until the frame shows it.
xdotool windowfocus "$(xwininfo -root | awk '/Window id/ {print $4}')"
window_inactive() {
  local frame
  frame=$("$PYTHON" "$PROBE" get "$MON_PID" frame "$TITLE") && ! grep -Eq '\|.*\bactive\b' <<<"$frame"
}
wait_until 10 window_inactive || fail "the window kept the focus: $("$PYTHON" "$PROBE" get "$MON_PID" frame "$TITLE")"
mark
focus_window
said '^Cannot connect' "when the window took the focus again with the dialog up"
mark
keys Return
said '^Serial port combo box' "when the dialog closed"

# The dialog opening while the window has the focus: Connect tries the remembered port
# again.
mark
keys Tab Tab
said '^Connect push button' "on Tab"
mark
keys space
said '^Cannot connect' "when the dialog opened"
mark
keys Return
said '^Connect push button' "when the dialog closed"

errors=$(grep -nE 'Traceback|IndexError|ERROR: Could not process|bad content sent to speak' "$LOG")
[ -z "$errors" ] || fail "Orca's log shows errors: $errors"
close_monitor || fail "exit status $?"
echo PASS
