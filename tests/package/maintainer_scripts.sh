#!/usr/bin/env bash
# The package's maintainer scripts, run in a private mount namespace with a tmpfs over
# /run and stand-ins for udevadm and systemd's helpers that record how they are called.
# udev: postinst and postrm reload the rules and re-trigger the sensor's tty ports, and
# no other device, only when udev is running, and do nothing otherwise (a container, a
# chroot, a stale control socket); asked for the USB devices with the sensor's IDs, the
# stand-in names those of $UDEV_SENSORS. systemd: the collector's timer is never
# enabled, only recorded for a purge to unlink; stopped before a removal; the manager
# reloaded where it runs.
set -uo pipefail
: "${DEB:?}"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for a private mount namespace"; exit 77; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
dpkg-deb -e "$DEB" "$T/control" || { echo "FAIL: cannot unpack the control files"; exit 1; }
mkdir "$T/bin"
cat >"$T/bin/udevadm" <<'EOF'
#!/bin/sh
echo "udevadm $*" >>"$CALLS"
case "$*" in
*--ping*) [ "$UDEV_ANSWERS" = yes ] ;;
"trigger --dry-run --verbose --subsystem-match=usb --attr-match=idVendor=0483 --attr-match=idProduct=a26a")
  for d in $UDEV_SENSORS; do echo "/sys/devices/pci0000:00/0000:00:14.0/$d"; done ;;
esac
EOF
for tool in systemctl deb-systemd-helper deb-systemd-invoke; do
  printf '#!/bin/sh\necho "%s $*" >>"$CALLS"\n' "$tool" >"$T/bin/$tool"
done
chmod +x "$T/bin"/*

# run SCRIPT ARGUMENT UDEV SYSTEMD SENSORS: the script's status in rc, its calls in
# $T/calls. UDEV is none, stale (a socket nobody answers) or running; SYSTEMD is none
# or running.
run() {
  : >"$T/calls"
  unshare -m --propagation private -- env PATH="$T/bin:$PATH" CALLS="$T/calls" \
    UDEV_SENSORS="$5" UDEV_ANSWERS=$([ "$3" = running ] && echo yes || echo no) bash -c '
      set -e
      mount -t tmpfs none /run
      if [ "$1" != none ]; then
        mkdir -p /run/udev
        /usr/bin/python3 -c "import socket; socket.socket(socket.AF_UNIX).bind(\"/run/udev/control\")"
      fi
      [ "$2" = none ] || mkdir -p /run/systemd/system
      exec "$3" "$4"' _ "$3" "$4" "$T/control/$1" "$2" >"$T/out" 2>&1
  rc=$?
}
# calls PATTERN: the recorded calls of the tools that match, with ";" between them.
calls() {
  local got
  got=$(grep -E "$1" "$T/calls" | grep -v -- '--ping' | paste -sd ';')
  echo "${got:--}"
}
status=0 count=0
check() {
  local what=$1 got=$2 expected=$3
  count=$((count + 1))
  if [ $rc -ne 0 ] || [ "$got" != "$expected" ]; then
    echo "FAIL: $what: status $rc"
    echo "  calls    \"$got\""
    echo "  expected \"$expected\""
    cat "$T/out"
    status=1
  fi
}

usb=/sys/devices/pci0000:00/0000:00:14.0
find="udevadm trigger --dry-run --verbose --subsystem-match=usb --attr-match=idVendor=0483 --attr-match=idProduct=a26a"
port() { echo "udevadm trigger --action=change --subsystem-match=tty --parent-match=$usb/$1"; }
one="udevadm control --reload-rules;$find;$(port usb1/1-2)"
# script, argument, udev state, the sensors plugged in (- for none), udevadm's calls
cases=(
  "postinst configure running usb1/1-2 $one"
  "postinst configure running usb1/1-2,usb3/3-1.4 $one;$(port usb3/3-1.4)"
  "postinst configure running - udevadm control --reload-rules;$find"
  "postinst configure stale usb1/1-2 -"
  "postinst configure none usb1/1-2 -"
  "postrm remove running usb1/1-2 $one"
  "postrm purge running usb1/1-2 $one"
  "postrm remove none usb1/1-2 -"
  "postrm upgrade running usb1/1-2 -"
)
for c in "${cases[@]}"; do
  read -r script arg udev sensors expected <<<"$c"
  sensors=${sensors//,/ }
  [ "$sensors" = - ] && sensors=""
  run "$script" "$arg" "$udev" none "$sensors"
  check "$script $arg with udev $udev and sensors \"$sensors\"" "$(calls '^udevadm ')" "$expected"
done

timer=zepral6n-read-prometheus.timer
mqtt=zepral6n-read-mqtt.service
reload="systemctl --system daemon-reload"
# script, argument, systemd state, the calls of systemd's tools
cases=(
  "postinst configure running deb-systemd-helper update-state $timer $mqtt;$reload"
  "postinst configure none deb-systemd-helper update-state $timer $mqtt"
  "postinst abort-upgrade running -"
  "prerm remove running deb-systemd-invoke stop $timer zepral6n-read-prometheus.service $mqtt"
  "prerm remove none -"
  "prerm upgrade running -"
  "postrm remove running $reload"
  "postrm remove none -"
  "postrm purge running deb-systemd-helper purge $timer $mqtt"
  "postrm upgrade running -"
)
for c in "${cases[@]}"; do
  read -r script arg systemd expected <<<"$c"
  run "$script" "$arg" none "$systemd" ""
  check "$script $arg with systemd $systemd" "$(calls '^(systemctl|deb-systemd-)')" "$expected"
done
[ $status -eq 0 ] && echo "PASS: $count cases"
exit $status
