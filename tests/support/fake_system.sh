# Shared by the shell tests that run our programs for real (sourced by their lib.sh,
# which defines dump_logs): reporting, polling, and fake /dev and /sys/class/tty trees
# under $T that a private mount namespace binds over the real ones, so that only the
# simulated sensor is ever opened.

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; [ -n "${T:-}" ] && dump_logs; exit 1; }
note() { echo "-- $*"; }

# Polls a condition every 50 ms for up to $1 seconds of the clock, however long each
# look takes (an OCR or an accessibility query takes a while). The condition is
# evaluated afresh each time, so pass it in single quotes when it reads state:
# '[ "$(title)" = x ]'.
wait_until() {
  local cap=$1; shift
  local until=$((${EPOCHREALTIME/./} + cap * 1000000))
  while ((${EPOCHREALTIME/./} < until)); do
    eval "$@" && return 0
    sleep 0.05
  done
  eval "$@"
}

# wait_ended CAP PID: the exit status of the background process PID once it has ended;
# one still running after CAP seconds is killed, and the test fails.
wait_ended() {
  local cap=$1 pid=$2
  if ! wait_until "$cap" "! kill -0 $pid 2>/dev/null"; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    fail "process $pid did not end within $cap s"
  fi
  wait "$pid"
}
# end_jobs: for a test's cleanup, ends whatever it started in the background and left
# running (a failure midway leaves a reader reading until stopped, which would hold a
# pseudo-terminal's number that a later simulator gets): SIGTERM, a few seconds to
# end, then SIGKILL; all of them reaped.
end_jobs() {
  local pids
  pids=$(jobs -p)
  [ -n "$pids" ] || return 0
  # shellcheck disable=SC2086 # one word a process
  kill $pids 2>/dev/null
  wait_until 10 "! kill -0 $(echo $pids) 2>/dev/null"
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null
  wait 2>/dev/null
}

# The trees: $T/dev with the few nodes a process expects, $T/tty (for /sys/class/tty)
# empty. Ports are described with sysfs_usb_port.
fake_trees() {
  mkdir -p "$T/dev/pts" "$T/dev/shm" "$T/tty/.bus/usb"
  for d in null zero full random urandom tty; do : >"$T/dev/$d"; done
}
# sysfs_usb_port NAME VENDOR PRODUCT [SUBSYSTEM [SERIAL]]: /sys/class/tty/NAME as a port
# of a USB device with those IDs: on an interface of the device itself (usb, the
# default), or one level further down on a usb-serial adapter's port. The device has a
# serial number when SERIAL is given and not empty.
sysfs_usb_port() {
  local name=$1 dev=$T/tty/.usb/$1 bus=${4:-usb} serial=${5:-} dir
  dir=$dev/1-1:1.0
  [ "$bus" = usb-serial ] && dir=$dir/$name
  mkdir -p "$dir" "$T/tty/.bus/$bus" "$T/tty/$name"
  echo "$2" >"$dev/idVendor"
  echo "$3" >"$dev/idProduct"
  if [ -n "$serial" ]; then echo "$serial" >"$dev/serial"; else rm -f "$dev/serial"; fi
  ln -sfn "$(realpath --relative-to="$dir" "$T/tty/.bus/$bus")" "$dir/subsystem"
  # The device link last: a listing sees the port whole or not at all.
  ln -sfn "$(realpath --relative-to="$T/tty/$name" "$dir")" "$T/tty/$name/device"
}

# The script that binds the trees of its first argument over /dev and /sys/class/tty,
# lays its etc (when there is one) over /etc, then runs the rest of its arguments in its
# place (so that $! stays the program's):
#   unshare -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" PROGRAM ARGS...
IN_FAKE_SYSTEM='
  set -e
  for d in null zero full random urandom tty; do mount --bind /dev/$d "$1/dev/$d"; done
  mount --bind /dev/pts "$1/dev/pts"
  mount --bind /dev/shm "$1/dev/shm"
  mount --rbind "$1/dev" /dev
  mount --bind "$1/tty" /sys/class/tty
  if [ -d "$1/etc" ]; then mount -t overlay overlay -o "lowerdir=$1/etc:/etc" /etc; fi
  shift
  exec "$@"'

# The simulated sensor ($SIM), also linked in as $SIM_LINK when that is set; PORT is
# its terminal side (the first line it prints, once linked), commands go to $SIMFD,
# its log is $T/sim.out. The caller's cleanup ends SIM_PID.
start_sim() {
  mkfifo "$T/sim.in"
  "$SIM" ${SIM_LINK:+--link "$SIM_LINK"} "$@" <"$T/sim.in" >"$T/sim.out" 2>&1 &
  SIM_PID=$!
  exec {SIMFD}>"$T/sim.in"
  wait_until 20 test -s "$T/sim.out" || fail "the simulator did not start"
  PORT=$(head -n 1 "$T/sim.out")
}
sim_line() { grep '^line ' "$T/sim.out" | tail -n 1; }
port_held() { sim_line | grep -q 'exclusive=1'; }
port_released() { sim_line | grep -q 'exclusive=0'; }
# hold_port: another program claims the simulator's port, as any program claims a line,
# and logs what it reads to $T/holder.log; release_port: it lets go again.
hold_port() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/hold_port.py" "$PORT" "$T/holder.log" &
  HOLDER=$!
  wait_until 20 '[ -e "$T/holder.log" ] && port_held' || fail "the holder did not claim the port: $(sim_line)"
}
release_port() {
  kill "$HOLDER"
  wait_ended 20 "$HOLDER" >/dev/null
  wait_until 20 port_released || fail "the holder did not let go: $(sim_line)"
}
# line_settings: how many times the port's settings have changed.
line_settings() { grep -c '^line ' "$T/sim.out"; }
