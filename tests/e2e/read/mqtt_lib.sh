# Shared by the MQTT tests of zepral6n-read (sourced after lib.sh): Debian's mosquitto
# started on 127.0.0.1 at free ports with a configuration of its own in $T/broker, a
# mosquitto_sub that logs every message it is sent, and the reader run in the fake
# trees in the background.
command -v mosquitto >/dev/null || [ -x /usr/sbin/mosquitto ] || skip "mosquitto is not installed"
command -v mosquitto_sub >/dev/null || skip "mosquitto-clients is not installed"
MOSQUITTO=$(command -v mosquitto || echo /usr/sbin/mosquitto)
# machine_hash FILE: the reader's name for the machine whose machine-id FILE holds, as
# it makes it (the id itself is never published).
machine_hash() { printf 'zepral6n-read %s' "$(head -n 1 "$1")" | sha256sum | cut -c1-12; }
# Each test's machine has a machine-id of its own, through the fake /etc.
mkdir -p "$T/etc"
openssl rand -hex 16 >"$T/etc/machine-id"
MACHINE=$(machine_hash "$T/etc/machine-id")
BRIDGE=zepral6n/bridge/$MACHINE/status
BROKER_PID="" WATCH_PID="" READER=""

mqtt_cleanup() {
  [ -n "$READER" ] && kill -KILL "$READER" 2>/dev/null
  [ -n "$WATCH_PID" ] && kill "$WATCH_PID" 2>/dev/null
  [ -n "$BROKER_PID" ] && kill "$BROKER_PID" 2>/dev/null
  cleanup
}
trap mqtt_cleanup EXIT

dump_logs() {
  for f in "$T"/out "$T"/err "$T"/mqtt.log "$T"/broker/log; do
    [ -f "$f" ] && { echo "== $(basename "$f")"; tail -n 30 "$f"; }
  done
}

free_port() {
  $PYTHON -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
accepting() { $PYTHON -c "import socket,sys; socket.create_connection(('127.0.0.1', $1), 1)" 2>/dev/null; }

# broker_config [login] [tls]: the broker's configuration in $T/broker. BROKER_PORT is
# the reader's listener (with login: a password is needed, reader's, in $T/password,
# mode 0600, made without ever being on a command line); WATCH_PORT the subscribers'
# (anonymous); with tls, TLS_PORT a TLS listener with a certificate for 127.0.0.1
# signed by the test's CA, $T/tls/ca.crt ($T/tls/other-ca.crt signed nothing of it).
broker_config() {
  mkdir -p "$T/broker"
  BROKER_PORT=$(free_port) WATCH_PORT=$(free_port)
  {
    echo "per_listener_settings true"
    echo "persistence false"
    echo "log_dest file $T/broker/log"
    echo "log_type all"
    # As root it would become the mosquitto user, who cannot enter the test's folder.
    [ "$(id -u)" -eq 0 ] && echo "user root"
    echo "listener $BROKER_PORT 127.0.0.1"
  } >"$T/broker/mosquitto.conf"
  if [[ " $* " == *" login "* ]]; then
    (umask 077; openssl rand -hex 16 >"$T/password")
    (umask 077; printf 'reader:%s\n' "$(cat "$T/password")" >"$T/broker/passwd")
    mosquitto_passwd -U "$T/broker/passwd" || fail "mosquitto_passwd failed"
    printf 'allow_anonymous false\npassword_file %s\n' "$T/broker/passwd" >>"$T/broker/mosquitto.conf"
  else
    echo "allow_anonymous true" >>"$T/broker/mosquitto.conf"
  fi
  printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "$WATCH_PORT" >>"$T/broker/mosquitto.conf"
  if [[ " $* " == *" tls "* ]]; then
    make_test_ca
    TLS_PORT=$(free_port)
    printf 'listener %s 127.0.0.1\nallow_anonymous true\ncafile %s\ncertfile %s\nkeyfile %s\n' \
      "$TLS_PORT" "$T/tls/ca.crt" "$T/tls/server.crt" "$T/tls/server.key" >>"$T/broker/mosquitto.conf"
  fi
}

make_test_ca() {
  local d=$T/tls ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  mkdir -p "$d"
  openssl req -x509 "${ec[@]}" -keyout "$d/ca.key" -out "$d/ca.crt" -days 2 \
    -subj "/CN=zepral6n test CA" 2>"$d/log" || fail "openssl: $(cat "$d/log")"
  openssl req -x509 "${ec[@]}" -keyout "$d/other-ca.key" -out "$d/other-ca.crt" -days 2 \
    -subj "/CN=zepral6n other CA" 2>>"$d/log" || fail "openssl: $(cat "$d/log")"
  openssl req "${ec[@]}" -keyout "$d/server.key" -out "$d/server.csr" -subj "/CN=127.0.0.1" \
    2>>"$d/log" || fail "openssl: $(cat "$d/log")"
  printf 'subjectAltName=IP:127.0.0.1\n' >"$d/san"
  openssl x509 -req -in "$d/server.csr" -CA "$d/ca.crt" -CAkey "$d/ca.key" -CAcreateserial \
    -out "$d/server.crt" -days 2 -extfile "$d/san" 2>>"$d/log" || fail "openssl: $(cat "$d/log")"
}

start_broker() {
  "$MOSQUITTO" -c "$T/broker/mosquitto.conf" >>"$T/broker/stderr" 2>&1 &
  BROKER_PID=$!
  wait_until 10 accepting "$WATCH_PORT" || fail "mosquitto did not start: $(cat "$T/broker/stderr")"
}
stop_broker() {
  kill "$BROKER_PID"
  wait_ended 20 "$BROKER_PID" >/dev/null
  BROKER_PID=""
}

# watch_broker: every message from now on into $T/mqtt.log, a line each: "TIME RETAIN TOPIC PAYLOAD".
watch_broker() {
  mosquitto_sub -h 127.0.0.1 -p "$WATCH_PORT" -t '#' -F '%U %r %t %p' >>"$T/mqtt.log" 2>&1 &
  WATCH_PID=$!
  local n=0
  wait_until 10 'mosquitto_pub -h 127.0.0.1 -p "$WATCH_PORT" -t test/probe -m $((++n)); grep -q " test/probe " "$T/mqtt.log"' ||
    fail "the subscriber did not start"
}
# seen TOPIC [PAYLOAD_REGEX]: whether a message on TOPIC (with that payload) has come.
seen() { awk -v t="$1" '$3 == t' "$T/mqtt.log" | cut -d' ' -f4- | grep -Eq "^${2:-.*}$"; }
count_of() { awk -v t="$1" '$3 == t' "$T/mqtt.log" | wc -l; }
last_of() { awk -v t="$1" '$3 == t' "$T/mqtt.log" | tail -n 1 | cut -d' ' -f4-; }
# ok_before_offline LINE SENSOR: how many readings of SENSOR (its topic) were published
# from line LINE of the log on before the first "offline" of it there.
ok_before_offline() {
  tail -n +"$1" "$T/mqtt.log" | awk -v s="$2/state" -v a="$2/availability" '
    $3 == a && $4 == "offline" {exit}
    $3 == s && $0 ~ /"status":"ok"/ {n++}
    END {print n + 0}'
}
# retained TOPIC: what the broker holds retained on TOPIC now ("" for nothing).
retained() {
  mosquitto_sub -h 127.0.0.1 -p "$WATCH_PORT" -t "$1" --retained-only -C 1 -W 5 -F '%p' 2>/dev/null
}

# start_reader ARGS: the reader in the fake trees in the background; READER is its PID.
start_reader() {
  # No earlier run's lines for the waits to find before this run has begun.
  rm -f "$T/out" "$T/err"
  : >"$T/out"
  : >"$T/err"
  unshare -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" "$READ" "$@" \
    >"$T/out" 2>"$T/err" &
  READER=$!
}
# stop_reader SIGNAL: STATUS is how it ended (128 + the signal's number when by it).
stop_reader() {
  kill -"$1" "$READER"
  wait_ended 30 "$READER" 2>/dev/null
  STATUS=$?
  READER=""
}
reader_running() { kill -0 "$READER" 2>/dev/null; }
