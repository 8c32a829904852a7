#!/usr/bin/env bash
# The reader against brokers and name servers that misbehave (tests/e2e/read/
# mqtt_fake_broker.py on loopback): a host name whose lookup stalls (a name server
# stand-in that answers nothing, in a network namespace of the run's own) costs no
# reading, and a stop during it ends the run at once; the CONNECT announces a maximum
# packet size, and a broker that sends a 200 MiB packet anyway loses the connection
# with the reader's memory staying small; a broker that floods packets costs a fraction
# of a core, with the readings going on. Prints the figures.
source "$(dirname "$0")/lib.sh"
source "$HERE/mqtt_lib.sh"
fake_system
add_sensor ttyACM0 5D8A3F21 --value 235
FAKE="$PYTHON $HERE/mqtt_fake_broker.py"
FAKE_PID=""
trap '[ -n "$FAKE_PID" ] && kill "$FAKE_PID" 2>/dev/null
  [ -s "$T/dns.pid" ] && kill "$(cat "$T/dns.pid")" 2>/dev/null
  mqtt_cleanup' EXIT
status_of() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The reader's own PID: start_reader's process becomes it.
rss_kib() { status_of "$READER" VmHWM; }

note a host name whose lookup stalls: every reading taken
cat >"$T/etc/resolv.conf" <<'CONF'
nameserver 127.0.0.1
options timeout:30 attempts:1
CONF
printf 'hosts: files dns\n' >"$T/etc/nsswitch.conf"
printf '127.0.0.1 localhost\n' >"$T/etc/hosts"
# The stand-in and the reader in a network namespace of their own, where the stand-in
# can have port 53 of 127.0.0.1.
: >"$T/dns.log"
rm -f "$T/dns.ready"
unshare -n -m --propagation private -- bash -c '
  ip link set lo up
  '"$FAKE"' dns "$1/dns.ready" "$1/dns.log" >/dev/null 2>&1 &
  echo $! >"$1/dns.pid"
  for i in $(seq 100); do [ -e "$1/dns.ready" ] && break; sleep 0.05; done
  exec bash -c "$0" _ "$@"' "$IN_FAKE_SYSTEM" "$T" "$READ" --mqtt mqtt://broker.zepral.test \
  --interval 0.2 --timeout 0.15 >"$T/out" 2>"$T/err" &
READER=$!
wait_until 10 'grep -q "query from" "$T/dns.log"' || fail "the lookup did not reach the stand-in: $(cat "$T/err")"
before=$(sensor_requests ttyACM0)
sleep 3
during=$(($(sensor_requests ttyACM0) - before))
note "$during readings in 3 s of a stalled lookup at an interval of 0.2 s (15 due)"
((during >= 10)) || fail "only $during readings while the lookup stalled"
t0=${EPOCHREALTIME/./}
stop_reader TERM
took=$(((${EPOCHREALTIME/./} - t0) / 1000))
note "ended $took ms after SIGTERM during the lookup"
[ "$STATUS" = 143 ] || fail "exit status $STATUS"
((took <= 1000)) || fail "took $took ms to end during the lookup"
rm -f "$T/etc/resolv.conf" "$T/etc/nsswitch.conf" "$T/etc/hosts"

# start_fake MODE: the fake broker; FAKE_PORT its port, $T/fake.log what it saw.
start_fake() {
  rm -f "$T/fake.port"
  : >"$T/fake.log"
  $FAKE "$1" "$T/fake.port" "$T/fake.log" &
  FAKE_PID=$!
  wait_until 10 test -s "$T/fake.port" || fail "the fake broker did not start"
  FAKE_PORT=$(cat "$T/fake.port")
}
stop_fake() { kill "$FAKE_PID"; wait "$FAKE_PID" 2>/dev/null; FAKE_PID=""; }

note a broker that sends a packet of 200 MiB
start_fake huge
remove_sensor ttyACM0
add_sensor ttyACM0 5D8A3F21 --value 235
start_reader --mqtt "mqtt://127.0.0.1:$FAKE_PORT" --interval 0.2 --timeout 0.15
wait_until 10 'grep -q "closed after" "$T/fake.log"' || fail "the reader did not end the connection"
grep -q "connect level 5 max-packet [1-9]" "$T/fake.log" || fail "no maximum packet size announced: $(cat "$T/fake.log")"
sleep 2 # and again after the back-off
kib=$(rss_kib)
note "the reader's peak memory: $kib KiB; $(grep -m1 'closed after' "$T/fake.log")"
((kib < 65536)) || fail "the reader grew to $kib KiB"
reader_running || fail "the reader ended: $(cat "$T/err")"
grep -q "connection lost\|cannot connect" "$T/err" || fail "the broker's fault is not reported: $(cat "$T/err")"
stop_reader TERM
stop_fake

note a broker that floods packets
start_fake flood
remove_sensor ttyACM0
add_sensor ttyACM0 5D8A3F21 --value 235
start_reader --mqtt "mqtt://127.0.0.1:$FAKE_PORT" --interval 0.2 --timeout 0.15
wait_until 10 'grep -q "connect level" "$T/fake.log"' || fail "the reader did not connect"
sleep 0.5
hz=$(getconf CLK_TCK)
c0=$(cpu_ticks "$READER") r0=$(sensor_requests ttyACM0) t0=${EPOCHREALTIME/./}
sleep 5
c1=$(cpu_ticks "$READER") r1=$(sensor_requests ttyACM0) t1=${EPOCHREALTIME/./}
percent=$((100 * (c1 - c0) * 1000000 / hz / (t1 - t0)))
note "the reader's CPU under the flood: ${percent}% of a core over 5 s; $((r1 - r0)) readings (25 due)"
stop_reader TERM
stop_fake
note "$(tail -n 1 "$T/fake.log")"
((percent < 50)) || fail "the flood cost $percent% of a core"
((r1 - r0 >= 15)) || fail "only $((r1 - r0)) readings under the flood"
echo PASS
