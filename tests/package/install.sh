#!/usr/bin/env bash
# The install rules of `make install` honour the prefix and DESTDIR: installed under
# DESTDIR with the prefix /opt/zepral6n, the tree holds exactly the package's files
# (same modes) under that prefix and nothing else, and the collector's service runs
# the program under it.
set -uo pipefail
: "${BUILD:?}" "${EXPECTED:?}"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
DESTDIR=$T/stage cmake --install "$BUILD" --prefix /opt/zepral6n --strip >"$T/log" 2>&1 ||
  { cat "$T/log"; echo "FAIL: cmake --install"; exit 1; }
(cd "$T/stage" && find . ! -type d -printf '%M %P\n') | sort >"$T/installed"
grep -v '^#' "$EXPECTED" | awk '{sub(/^usr\//, "opt/zepral6n/", $3); print $1, $3}' | sort >"$T/expected"
if ! diff -u "$T/expected" "$T/installed"; then
  echo "FAIL: installed files differ from $(basename "$EXPECTED") under the prefix (- expected, + installed)"
  exit 1
fi
# The collector's service runs the program where it was installed.
service=$T/stage/opt/zepral6n/lib/systemd/system/zepral6n-read-prometheus.service
grep -q '^ExecStart=/opt/zepral6n/bin/zepral6n-read ' "$service" ||
  { echo "FAIL: the service runs $(grep '^ExecStart=' "$service")"; exit 1; }
echo "PASS: $(wc -l <"$T/installed") files"
