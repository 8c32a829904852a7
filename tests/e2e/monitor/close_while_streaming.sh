#!/usr/bin/env bash
# Closing the window while connected and while replies stream in: the port is closed,
# the status is 0, every time.
source "$(dirname "$0")/lib.sh"
start_x
fake_system
start_sim --stream 10
remember '{"Port":"/dev/ttyACM0"}'
rounds=${ROUNDS:-15}
for ((round = 1; round <= rounds; round++)); do
  start_monitor
  [ "$(title)" = "$TITLE (connected)" ] || fail "round $round: title is \"$(title)\""
  sleep "0.$((RANDOM % 4))"
  close_monitor || fail "round $round: exit status $?"
  wait_until 10 port_released || fail "round $round: the port stayed claimed"
done
shot_root last-round >/dev/null
note "$rounds rounds"
echo PASS
