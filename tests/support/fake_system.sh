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

# The trees: $T/dev with the few nodes a process expects, $T/tty (for /sys/class/tty)
# empty. Ports are described with sysfs_usb_port.
fake_trees() {
  mkdir -p "$T/dev/pts" "$T/dev/shm" "$T/tty/.bus/usb"
  for d in null zero full random urandom tty; do : >"$T/dev/$d"; done
}
# sysfs_usb_port NAME VENDOR PRODUCT: /sys/class/tty/NAME as a USB port with those IDs.
sysfs_usb_port() {
  local name=$1 dev=$T/tty/.usb/$1
  mkdir -p "$dev/1-1:1.0" "$T/tty/$name"
  ln -sfn ../../../.bus/usb "$dev/1-1:1.0/subsystem"
  ln -sfn "../.usb/$name/1-1:1.0" "$T/tty/$name/device"
  echo "$2" >"$dev/idVendor"
  echo "$3" >"$dev/idProduct"
}

# The script that binds the trees of its first argument over /dev and /sys/class/tty,
# then runs the rest of its arguments in its place (so that $! stays the program's):
#   unshare -m --propagation private -- bash -c "$IN_FAKE_SYSTEM" _ "$T" PROGRAM ARGS...
IN_FAKE_SYSTEM='
  set -e
  for d in null zero full random urandom tty; do mount --bind /dev/$d "$1/dev/$d"; done
  mount --bind /dev/pts "$1/dev/pts"
  mount --bind /dev/shm "$1/dev/shm"
  mount --rbind "$1/dev" /dev
  mount --bind "$1/tty" /sys/class/tty
  shift
  exec "$@"'
