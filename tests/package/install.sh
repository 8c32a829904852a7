#!/usr/bin/env bash
# The install rules of `make install` honour the prefix and DESTDIR: installed under
# DESTDIR with the prefix /opt/zepral6n, the tree holds exactly the package's files
# (same modes) under that prefix and nothing else.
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
echo "PASS: $(wc -l <"$T/installed") files"
