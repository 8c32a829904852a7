#!/usr/bin/env bash
# The window's icon against a real X server: the test program decides, as the monitor
# does, whether the icon fits in one request to it.
source "$(dirname "$0")/lib.sh"
start_x
"$BUILD/tests/x11_icon_test" || fail "x11_icon_test failed"
echo PASS
