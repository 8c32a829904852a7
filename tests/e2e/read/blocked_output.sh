#!/usr/bin/env bash
# Standard output that stops taking data (a full pipe whose consumer has stopped
# reading) does not keep a run from its stop signals: SIGTERM ends the process by it.
source "$(dirname "$0")/lib.sh"
start_sim --value 235

note SIGTERM while standard output is a full pipe
# A time-out of 30 s: a stop that waited for one would show.
$PYTHON "$HERE/stalled_consumer.py" "$READ" --port "$PORT" --count 0 --interval 0.1 \
  --timeout 30 --format json >"$T/result" 2>"$T/err" || fail "$(cat "$T/result")"
read -r how ms status <"$T/result"
[ "$how" = ended ] || fail "still running 30 s after SIGTERM: $(cat "$T/result")"
[ "$status" = -15 ] || fail "ended with status $status, not by SIGTERM"
# A stop ends a run at once wherever it waits: well before the time-out, with room
# for a loaded machine.
((ms < 10000)) || fail "ended $ms ms after SIGTERM"
note "ended $ms ms after SIGTERM"
wait_until 20 port_released || fail "the port was not released: $(sim_line)"
echo PASS
