#!/usr/bin/env bash
# Port paths that are not UTF-8 (a file name is whatever bytes its directory holds),
# through the formats that name the port: JSON that Python's json module reads, CSV
# that its csv module reads as UTF-8, and a Prometheus file that node_exporter's
# textfile collector accepts; each with the bad bytes as U+FFFD, one for each byte.
source "$(dirname "$0")/lib.sh"
start_sim --value 235
mkdir -p "$T/ports" "$T/textfile"

# name, the link's name and the name as it should be read back, as printf %b escapes
R='\xef\xbf\xbd' # U+FFFD
cases=(
  "lone-continuation tty\x80ACM0 tty${R}ACM0"
  "truncated-inside tty\xe2\x82ACM0 tty${R}${R}ACM0"
  "truncated-at-the-end ttyACM\xf0\x9f\x98 ttyACM${R}${R}${R}"
  "overlong tty\xc0\xafACM0 tty${R}${R}ACM0"
  "surrogate tty\xed\xa0\x80 tty${R}${R}${R}"
  "valid capteur-\xc3\xa9t\xc3\xa9 capteur-\xc3\xa9t\xc3\xa9"
)
for c in "${cases[@]}"; do
  read -r name raw want <<<"$c"
  note "$name"
  link=$T/ports/$(printf '%b' "$raw")
  expected=$T/ports/$(printf '%b' "$want")
  ln -s "$PORT" "$link"

  run_read --port "$link" --format json
  [ "$STATUS" = 0 ] || fail "json: exit status $STATUS: $(cat "$T/err")"
  "$PYTHON" -c '
import json, os, sys
port = json.loads(open(sys.argv[1], "rb").read())["port"]
sys.exit(port.encode() != os.fsencode(sys.argv[2]) and "read back as %a" % port)' \
    "$T/out" "$expected" || fail "json: $(od -An -c "$T/out")"

  run_read --port "$link" --format csv
  [ "$STATUS" = 0 ] || fail "csv: exit status $STATUS: $(cat "$T/err")"
  "$PYTHON" -c '
import csv, os, sys
port = list(csv.reader(open(sys.argv[1], encoding="utf-8", newline="")))[1][1]
sys.exit(port.encode() != os.fsencode(sys.argv[2]) and "read back as %a" % port)' \
    "$T/out" "$expected" || fail "csv: $(od -An -c "$T/out")"

  rm -f "$T/textfile"/*
  run_read --port "$link" --format prometheus --output "$T/textfile/zepral6n.prom"
  [ "$STATUS" = 0 ] || fail "prometheus: exit status $STATUS: $(cat "$T/err")"
  exported "$T/textfile"
  grep -qxF "zepral6n_reading_ok{name=\"\",port=\"$expected\",serial=\"\"} 1" "$T/exported" ||
    fail "prometheus: the collector read $(cat "$T/exported")"
  rm "$link"
done
echo PASS
