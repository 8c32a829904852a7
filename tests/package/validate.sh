#!/usr/bin/env bash
# The platform's validators on the installed data files; any finding fails.
#   validate.sh desktop FILE     desktop-file-validate, which must print nothing
#   validate.sh metainfo FILE    appstreamcli validate --no-net (pedantic notes shown,
#                                errors and warnings fail)
#   validate.sh man FILE...      groff -ww -z on each page, which must print nothing
set -uo pipefail
kind=$1; shift
need() { command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (tools/install-deps.sh)"; exit 1; }; }
quiet() {
  local out
  out=$("$@" 2>&1) && [ -z "$out" ] || { printf '%s\n' "$out"; echo "FAIL: $*"; exit 1; }
}
case $kind in
  desktop) need desktop-file-validate; for f; do quiet desktop-file-validate "$f"; done ;;
  metainfo)
    need appstreamcli
    for f; do
      appstreamcli validate --no-net --pedantic "$f" || { echo "FAIL: appstreamcli on $f"; exit 1; }
    done ;;
  man) need groff; for f; do quiet groff -ww -z -man "$f"; done ;;
  *) echo "usage: validate.sh desktop|metainfo|man FILE..."; exit 2 ;;
esac
echo PASS
