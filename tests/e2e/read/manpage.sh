#!/usr/bin/env bash
# The manual page renders (groff's own warnings are checked with the other pages, in
# package.man), and it describes every option that --help lists.
source "$(dirname "$0")/lib.sh"
: "${MANPAGE:?MANPAGE must name the manual page}"
command -v man >/dev/null || skip "man is not installed"

MANWIDTH=80 man -l -P cat "$MANPAGE" >"$T/out" 2>"$T/err" || fail "man failed: $(cat "$T/err")"
[ ! -s "$T/err" ] || fail "man warns: $(cat "$T/err")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FORMATS "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" "$T/out" || fail "no section $section"
done

"$READ" --help >"$T/help" || fail "--help failed"
for option in $(grep -o -- '--[a-z]*' "$T/help" | sort -u); do
  grep -qE -- "^       $option( |$)" "$T/out" || fail "the page does not describe $option"
done
for format in text value csv json prometheus influx; do
  grep -qE "^       $format" "$T/out" || fail "the page does not describe the format $format"
done
echo PASS
