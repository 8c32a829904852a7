#!/usr/bin/env bash
# The package unpacked into a temporary root runs on its own: its program opens its
# window under Xvfb, with the build and source trees hidden from it, and ends with
# status 0 when the window is closed. The pieces that name each other agree: the
# desktop entry's program, icon and window class, and the metainfo's launchable.
# Runs in the fake system of the end-to-end tests, so that no real port is opened.
source "$(dirname "$0")/../e2e/monitor/lib.sh"
: "${DEB:?}"
command -v xprop >/dev/null || skip "xprop is not installed"
SRC=$(cd "$(dirname "$0")/../.." && pwd)
ROOT=$T/root
dpkg-deb -x "$DEB" "$ROOT" || fail "cannot unpack $DEB"

id=org.zepral6n.monitor
desktop=$ROOT/usr/share/applications/$id.desktop
entry() { sed -n "s/^$1=//p" "$desktop"; }
program=$(entry Exec)
[ -x "$ROOT/usr/bin/$program" ] || fail "Exec=$program is not in usr/bin"
# Each size the package's file list holds.
: "${EXPECTED:?}"
for size in $(sed -n 's|.*/hicolor/\([0-9]*x[0-9]*\)/apps/.*|\1|p' "$EXPECTED"); do
  png=$ROOT/usr/share/icons/hicolor/$size/apps/$(entry Icon).png
  [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "$size" ] || fail "no $size icon named $(entry Icon)"
done
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$ROOT/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo does not launch $id.desktop"

# The packaged program named (the monitor without a name), with the build and source
# trees hidden; run in a private mount namespace.
cat >"$T/packaged" <<WRAP
#!/bin/sh
set -e
mount -t tmpfs none "$BUILD"
mount -t tmpfs none "$SRC"
name=\${1:-$program}
[ \$# -eq 0 ] || shift
exec "$ROOT/usr/bin/\$name" "\$@"
WRAP
chmod +x "$T/packaged"
MONITOR=$T/packaged

start_x
fake_trees # no serial port at all
start_monitor
[ "$(title)" = "$TITLE" ] || fail "title is \"$(title)\""
class=$(xprop -id "$WID" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
[ "$class" = "$(entry StartupWMClass)" ] || fail "WM_CLASS class \"$class\", StartupWMClass=$(entry StartupWMClass)"
shot packaged >/dev/null
close_monitor || fail "exit status $? after the close request"
note "WM_CLASS class $class"

# The command-line reader runs from the package as well.
version=$(unshare -m --propagation private -- "$T/packaged" zepral6n-read --version) ||
  fail "the packaged zepral6n-read --version failed"
grep -qF "$(dpkg-deb -f "$DEB" Version)" <<<"$version" || fail "zepral6n-read --version says \"$version\""
note "$version"
echo PASS
