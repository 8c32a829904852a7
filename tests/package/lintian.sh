#!/usr/bin/env bash
# lintian on the package: no error, warning or info tag (a tag that has to stay is
# overridden in the package with its reason, and an overridden tag does not count).
set -uo pipefail
: "${DEB:?}"
command -v lintian >/dev/null || { echo "FAIL: lintian is missing (tools/install-deps.sh)"; exit 1; }
# lintian warns about running as root, which the tests do; that line is not a finding.
lintian --display-info --pedantic --fail-on error,warning,info "$DEB" 2> >(grep -v 'running with root privileges' >&2)
status=$?
[ $status -eq 0 ] || { echo "FAIL: lintian status $status"; exit 1; }
echo PASS
