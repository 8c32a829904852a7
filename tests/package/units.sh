#!/usr/bin/env bash
# The collector's systemd units and the MQTT publisher's as the package ships them: systemd-analyze verify has
# nothing to say about either (it answers warnings with status 0, so any output
# fails; it also says when the service's program is not there). verify
# wants the program of an absolute ExecStart on the real path, so it runs in a private
# mount namespace in which the package's usr/bin lies over /usr/bin; it also looks up
# the units' man: pages, in the package's manual pages.
set -uo pipefail
: "${DEB:?}"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for a private mount namespace"; exit 77; }
command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze is not installed"; exit 77; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
dpkg-deb -x "$DEB" "$T/root" || { echo "FAIL: cannot unpack the package"; exit 1; }
units=$T/root/usr/lib/systemd/system
service=$units/zepral6n-read-prometheus.service
timer=$units/zepral6n-read-prometheus.timer
mqtt=$units/zepral6n-read-mqtt.service
[ -f "$service" ] && [ -f "$timer" ] && [ -f "$mqtt" ] || { echo "FAIL: the package lacks the units: $(ls "$units")"; exit 1; }

unshare -m --propagation private -- bash -c '
  mount -t overlay overlay -o lowerdir="$1/usr/bin:/usr/bin" /usr/bin || exit 9
  MANPATH=$1/usr/share/man exec systemd-analyze verify "$2" "$3" "$4"' _ "$T/root" "$service" "$timer" "$mqtt" \
  >"$T/verify" 2>&1
rc=$?
if [ $rc -ne 0 ] || [ -s "$T/verify" ]; then
  cat "$T/verify"
  echo "FAIL: systemd-analyze verify: status $rc"
  exit 1
fi
# A run that hangs must not stay "activating" for good, which stops collection: the
# service is ended before the timer's next run is due.
us() { systemd-analyze timespan "$1" | awk '/μs:/ {print $2}'; }
start=$(sed -n 's/^TimeoutStartSec=//p' "$service")
period=$(sed -n 's/^OnUnitActiveSec=//p' "$timer")
[ -n "$start" ] || { echo "FAIL: the service has no TimeoutStartSec="; exit 1; }
(($(us "$start") < $(us "$period"))) ||
  { echo "FAIL: TimeoutStartSec=$start is not below the timer's $period"; exit 1; }
# The program opens no socket at all, and PrivateNetwork= already leaves it no network.
[ "$(sed -n 's/^RestrictAddressFamilies=//p' "$service")" = none ] ||
  { echo "FAIL: RestrictAddressFamilies= is not none"; exit 1; }
! grep -q '^IPAddressDeny=' "$service" || { echo "FAIL: IPAddressDeny= is still set"; exit 1; }
echo PASS
