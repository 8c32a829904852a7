#!/usr/bin/env bash
# The package's postinst and postrm tell udev to reload its rules and re-trigger the
# sensor's tty ports, and no other device, only when udev is running, and do nothing
# otherwise (a container, a chroot, a stale control socket). Run in a private mount
# namespace with a tmpfs over /run and a stand-in udevadm that records how it is called
# and, asked for the USB devices with the sensor's IDs, names those of $UDEV_SENSORS.
set -uo pipefail
: "${DEB:?}"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for a private mount namespace"; exit 77; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
dpkg-deb -e "$DEB" "$T/control" || { echo "FAIL: cannot unpack the control files"; exit 1; }
mkdir "$T/bin"
cat >"$T/bin/udevadm" <<'EOF2'
#!/bin/sh
echo "$*" >>"$UDEVADM_LOG"
case "$*" in
*--ping*) [ "$UDEV_ANSWERS" = yes ] ;;
"trigger --dry-run --verbose --subsystem-match=usb --attr-match=idVendor=0483 --attr-match=idProduct=a26a")
  for d in $UDEV_SENSORS; do echo "/sys/devices/pci0000:00/0000:00:14.0/$d"; done ;;
esac
EOF2
chmod +x "$T/bin/udevadm"

usb=/sys/devices/pci0000:00/0000:00:14.0
find="trigger --dry-run --verbose --subsystem-match=usb --attr-match=idVendor=0483 --attr-match=idProduct=a26a"
port() { echo "trigger --action=change --subsystem-match=tty --parent-match=$usb/$1"; }
one="control --reload-rules;$find;$(port usb1/1-2)"
# script, argument, udev state (none, stale: a socket nobody answers, running), the
# sensors plugged in (- for none), calls
cases=(
  "postinst configure running usb1/1-2 $one"
  "postinst configure running usb1/1-2,usb3/3-1.4 $one;$(port usb3/3-1.4)"
  "postinst configure running - control --reload-rules;$find"
  "postinst configure stale usb1/1-2 -"
  "postinst configure none usb1/1-2 -"
  "postrm remove running usb1/1-2 $one"
  "postrm purge running usb1/1-2 $one"
  "postrm remove none usb1/1-2 -"
  "postrm upgrade running usb1/1-2 -"
)
status=0
for c in "${cases[@]}"; do
  read -r script arg udev sensors expected <<<"$c"
  : >"$T/log"
  sensors=${sensors//,/ }
  [ "$sensors" = - ] && sensors=""
  unshare -m --propagation private -- env PATH="$T/bin:$PATH" UDEVADM_LOG="$T/log" \
    UDEV_SENSORS="$sensors" \
    UDEV_ANSWERS=$([ "$udev" = running ] && echo yes || echo no) bash -c '
      set -e
      mount -t tmpfs none /run
      if [ "$1" != none ]; then
        mkdir -p /run/udev
        /usr/bin/python3 -c "import socket; socket.socket(socket.AF_UNIX).bind(\"/run/udev/control\")"
      fi
      exec "$2" "$3"' _ "$udev" "$T/control/$script" "$arg" >"$T/out" 2>&1
  rc=$?
  calls=$(grep -v -- '--ping' "$T/log" | paste -sd ';')
  [ -n "$calls" ] || calls=-
  if [ $rc -ne 0 ] || [ "$calls" != "$expected" ]; then
    echo "FAIL: $script $arg with udev $udev and sensors \"$sensors\": status $rc,"
    echo "  calls    \"$calls\""
    echo "  expected \"$expected\""
    cat "$T/out"
    status=1
  fi
done
[ $status -eq 0 ] && echo "PASS: ${#cases[@]} cases"
exit $status
