#!/usr/bin/env bash
# The collector as systemd runs it: the packaged service, with every line of its
# sandbox, started by a real systemd, PID 1 of namespaces of its own, over a root that
# is this machine's with the package laid over it. The sensors are two simulated ones
# in the fake /dev and /sys trees; the textfile directory is a temporary one bound
# where the unit expects it; node_exporter's textfile collector then reads the file.
# The simulated sensors are pseudo-terminals, so a drop-in lets the service open that
# device class besides the serial ports' own; nothing else of the unit is changed.
# Skips where systemd cannot run here as PID 1.
source "$(dirname "$0")/../e2e/read/lib.sh"
source "$(dirname "$0")/collector_sensors.sh"
source "$(dirname "$0")/systemd_container.sh"
: "${DEB:?}"
[ -x /lib/systemd/systemd ] || skip "systemd is not installed"
command -v nsenter >/dev/null || skip "nsenter is not installed"
fake_system
# The package unpacked as the overlay's upper layer, over this machine's root.
dpkg-deb -x "$DEB" "$T/up" || fail "cannot unpack the package"
unit=zepral6n-read-prometheus.service
[ -f "$T/up/usr/lib/systemd/system/$unit" ] || fail "the package has no $unit"
mkdir -p "$T/up/etc/systemd/system/$unit.d" "$T/up/var/lib/prometheus/node-exporter" "$T/textfile"
printf '[Service]\nDeviceAllow=char-pts rw\n' >"$T/up/etc/systemd/system/$unit.d/simulated.conf"

collector_sensors

trap 'stop_container; cleanup' EXIT
start_container "$unit" "$T/textfile" /var/lib/prometheus/node-exporter

# "ActiveState Result ExecMainStatus" of the service, which ends at once as a oneshot.
state() {
  local p
  for p in ActiveState Result ExecMainStatus; do
    in_container systemctl show "$unit" -p "$p" --value
  done | tr '\n' ' ' | sed 's/ $//'
}
wait_until 60 '[[ "$(state)" == @(inactive|failed)\ * ]] && [ "$(state)" != "inactive success 0" -o -s "$T/textfile/zepral6n.prom" ]'
[ "$(state)" = "inactive success 0" ] && [ -s "$T/textfile/zepral6n.prom" ] ||
  fail "the service: $(state); $(in_container journalctl -b -u "$unit" --no-pager -o cat 2>&1 | tail -n 20)"
expect_collector_file "$T/textfile"
echo PASS
