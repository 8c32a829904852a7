# Sourced by the tests that run a packaged service under a real systemd: systemd as PID 1
# of a PID and mount namespace of its own. Set the EXIT trap to call stop_container
# before start_container, so that a skip or failure ends it too.

# The container: the package over this machine's root (an overlay whose writes land in
# the package's layer, $T/up), a /dev of the few nodes a process expects with the
# sensors' links, the fake /sys/class/tty, empty /run and /tmp, a directory of the
# test's bound where the service writes ($3 over $4, when given); then systemd, which
# starts the unit at boot. / is shared, as on a booted machine: systemd sets up a
# credential in a mount namespace of its own and moves it to /run/credentials, which
# only propagation brings back here.
BOOT='
  set -e
  T=$1 M=$1/merged
  mkdir -p "$M" "$T/work"
  mount -t overlay overlay -o lowerdir=/,upperdir="$T/up",workdir="$T/work" "$M"
  mount -t tmpfs -o mode=755 tmpfs "$M/dev"
  for d in null zero full random urandom tty ptmx; do : >"$M/dev/$d"; mount --bind "/dev/$d" "$M/dev/$d"; done
  mkdir "$M/dev/pts" "$M/dev/shm"
  mount --bind /dev/pts "$M/dev/pts"
  mount --bind /dev/shm "$M/dev/shm"
  cp -P "$T"/dev/ttyACM* "$M/dev/"
  mount --rbind /sys "$M/sys"
  mount --bind "$T/tty" "$M/sys/class/tty"
  mount -t tmpfs tmpfs "$M/run"
  mount -t tmpfs tmpfs "$M/tmp"
  [ -z "${3:-}" ] || mount --bind "$3" "$M$4"
  cd "$M" && mkdir -p oldroot && pivot_root . oldroot && cd /
  mount -t proc proc /proc
  umount -l /oldroot
  mount --make-rshared /
  exec env -i container=zepral-test /lib/systemd/systemd --system --unit="$2"'

# systemd is the unshare's child, PID 1 inside.
pid1() { pgrep -P "$BOOTED" -x systemd; }
in_container() { nsenter -t "$(pid1)" -m -p -- "$@"; }

# start_container UNIT [DIR MOUNTPOINT]: returns once systemd answers; skips where it
# cannot run.
start_container() {
  unshare --pid --fork --kill-child --mount --propagation private -- bash -c "$BOOT" _ "$T" "$@" \
    >"$T/systemd.out" 2>&1 &
  BOOTED=$!
  wait_until 30 '[ -n "$(pid1)" ] && in_container test -S /run/systemd/private' ||
    skip "systemd does not run here as PID 1: $(tail -n 3 "$T/systemd.out")"
}

# Ending systemd ends everything in its namespace; the unshare then reaps it and ends.
stop_container() {
  local init
  [ -n "${BOOTED:-}" ] || return 0
  init=$(pid1)
  [ -n "$init" ] && kill -9 "$init" 2>/dev/null
  wait_until 5 '! kill -0 "$BOOTED" 2>/dev/null' || kill -9 "$BOOTED" 2>/dev/null
  wait "$BOOTED" 2>/dev/null
}
