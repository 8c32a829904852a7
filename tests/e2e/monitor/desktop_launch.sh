#!/usr/bin/env bash
# Started from the desktop's menu: the launcher hands over its start-up id in
# DESKTOP_STARTUP_ID. The monitor starts with it set, under the environment guard (no
# change of the environment while other threads run; the sanitizer builds have none),
# the window names the launch in _NET_STARTUP_ID, and the desktop's launch feedback
# ends once the window is shown: the root window receives the "remove" message of the
# start-up notification for that id.
source "$(dirname "$0")/lib.sh"
start_x
fake_trees

LISTENER_PID=""
trap '[ -n "$LISTENER_PID" ] && kill "$LISTENER_PID" 2>/dev/null; cleanup' EXIT
"$XWIN" startup-messages >"$T/startup.out" 2>"$T/startup.err" &
LISTENER_PID=$!
wait_until 20 grep -qx listening "$T/startup.out" || fail "the listener did not start: $(cat "$T/startup.err")"

# As launchers make them, and longer than one 20-byte piece of a message.
id="menu-launcher-$$-zepral6n-0_TIME$RANDOM"
start_monitor DESKTOP_STARTUP_ID="$id"
wait_until 20 grep -qxF "'remove: ID=$id'" "$T/startup.out" ||
  fail "no \"remove: ID=$id\" for the launch; messages: $(grep -v '^listening$' "$T/startup.out" | tr '\n' '|')"
# The window names its launch, for the window manager.
named=$(xprop -id "$WID" _NET_STARTUP_ID)
[ "$named" = "_NET_STARTUP_ID(UTF8_STRING) = \"$id\"" ] || fail "the window says $named"
close_monitor || fail "exit status $? after the close request"
note "messages: $(grep -v '^listening$' "$T/startup.out" | tr '\n' '|')"
echo PASS
