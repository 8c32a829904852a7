#!/usr/bin/env bash
# Builds the Debian package from the build tree with cpack, as `make package` does,
# into a directory of its own. The other package tests use the result. cpack only
# installs what the build made, so nothing is rebuilt under the running tests.
# BUILD is the build directory, DEB the package to make.
set -euo pipefail
: "${BUILD:?}" "${DEB:?}"
out=$(dirname "$DEB")
rm -rf "$out"
cpack --config "$BUILD/CPackConfig.cmake" -B "$out"
[ -f "$DEB" ] || { echo "FAIL: no $(basename "$DEB"); made: $(ls "$out")"; exit 1; }
echo "PASS: $(basename "$DEB"), $(stat -c %s "$DEB") bytes"
