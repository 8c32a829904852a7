#!/usr/bin/env bash
# The program's own terminal is refused as --port, by its name /dev/tty or by its
# device path, and its settings stay as they were. Runs inside script(1), which gives
# the program a terminal of its own.
source "$(dirname "$0")/lib.sh"
command -v script >/dev/null || skip "script is not installed"

for port in /dev/tty '$(tty)'; do
  note "--port $port"
  cat >"$T/inside.sh" <<INSIDE
before=\$(stty -g)
port=$port
"$READ" --port "\$port" --timeout 0.2 >"$T/out" 2>"$T/err"
echo \$? >"$T/status"
[ "\$(stty -g)" = "\$before" ] && echo same >"$T/settings" || echo changed >"$T/settings"
echo "\$port" >"$T/port"
INSIDE
  timeout -k 10 60 script -qec "bash $T/inside.sh" /dev/null >/dev/null </dev/null ||
    fail "the terminal's session did not end within 60 s"
  STATUS=$(cat "$T/status")
  expect 1 "" "zepral6n-read: $(cat "$T/port") is this program's own terminal, not a sensor's port"
  [ "$(cat "$T/settings")" = same ] || fail "the terminal's settings were changed"
done
echo "PASS"
