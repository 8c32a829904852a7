#!/usr/bin/env bash
# mqtts:// against a real mosquitto's TLS listener with a certificate for 127.0.0.1 from
# a CA the test makes: trusted through --mqtt-ca, it publishes; a certificate that the
# given CA did not sign, or that the system's CA store does not know, is refused with
# one line, and nothing is published.
source "$(dirname "$0")/lib.sh"
source "$HERE/mqtt_lib.sh"
command -v openssl >/dev/null || skip "openssl is not installed"
fake_system
broker_config tls
start_broker
watch_broker
add_sensor ttyACM0 5D8A3F21 --value 235
A=zepral6n/5D8A3F21
URL="mqtts://127.0.0.1:$TLS_PORT"

for ca in other-ca.crt system; do
  note "refused: $ca"
  if [ $ca = system ]; then
    start_reader --mqtt "$URL" --interval 0.5 --timeout 0.3
  else
    start_reader --mqtt "$URL" --mqtt-ca "$T/tls/$ca" --interval 0.5 --timeout 0.3
  fi
  wait_until 10 'grep -qs "certificate verify failed" "$T/err"' || fail "not refused: $(cat "$T/err")"
  wait_until 20 'grep -q "^rx 7e 47" "$T/ttyACM0.out"' || fail "no readings"
  reader_running || fail "the reader ended: $(cat "$T/err")"
  [ "$(wc -l <"$T/err")" = 1 ] || fail "more than one line: $(cat "$T/err")"
  seen $A/state && fail "published over a refused connection"
  stop_reader TERM
done

note trusted through --mqtt-ca
start_reader --mqtt "$URL" --mqtt-ca "$T/tls/ca.crt" --interval 0.5 --timeout 0.3
wait_until 10 'seen $A/state && [ "$(retained $A/availability)" = online ]' ||
  fail "nothing published: $(cat "$T/err")"
[ "$(retained "$BRIDGE")" = online ] || fail "the bridge is not online"
stop_reader TERM
echo PASS
