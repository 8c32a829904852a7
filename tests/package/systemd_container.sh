# Sourced by the tests that run a packaged service under a real systemd: systemd as PID 1
# of a PID and mount namespace of its own, booted by a script of the test's (BOOT: it
# lays the root out and execs systemd with --unit="$2"). Set the EXIT trap to call
# stop_container before start_container, so that a skip or failure ends it too.

# systemd is the unshare's child, PID 1 inside.
pid1() { pgrep -P "$BOOTED" -x systemd; }
in_container() { nsenter -t "$(pid1)" -m -p -- "$@"; }

# start_container BOOT UNIT: returns once systemd answers; skips where it cannot run.
start_container() {
  unshare --pid --fork --kill-child --mount --propagation private -- bash -c "$1" _ "$T" "$2" \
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
