#!/usr/bin/env bash
# The package's postinst and postrm tell udev to reload its rules and re-trigger the
# tty devices only when udev is running, and do nothing otherwise (a container, a
# chroot, a stale control socket). Run in a private mount namespace with a tmpfs over
# /run and a stand-in udevadm that records how it is called.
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
case "$*" in *--ping*) [ "$UDEV_ANSWERS" = yes ] ;; esac
EOF2
chmod +x "$T/bin/udevadm"

reload="control --reload-rules;trigger --action=change --subsystem-match=tty"
# script, argument, udev state (none, stale: a socket nobody answers, running), calls
cases=(
  "postinst configure running $reload"
  "postinst configure stale -"
  "postinst configure none -"
  "postrm remove running $reload"
  "postrm purge running $reload"
  "postrm remove none -"
  "postrm upgrade running -"
)
status=0
for c in "${cases[@]}"; do
  read -r script arg udev expected <<<"$c"
  : >"$T/log"
  unshare -m --propagation private -- env PATH="$T/bin:$PATH" UDEVADM_LOG="$T/log" \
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
    echo "FAIL: $script $arg with udev $udev: status $rc, calls \"$calls\", expected \"$expected\""
    cat "$T/out"
    status=1
  fi
done
[ $status -eq 0 ] && echo "PASS: ${#cases[@]} cases"
exit $status
