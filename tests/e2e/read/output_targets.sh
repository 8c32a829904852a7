#!/usr/bin/env bash
# What --output does with what its path names: a regular file (or none yet) is replaced
# whole or appended to, a symbolic link is followed and its final target written (the
# link stays), a character device or a FIFO is written in place, anything else is
# refused. The device node lies on a file system of a private mount namespace, so that
# no node of the machine is ever at stake.
source "$(dirname "$0")/lib.sh"
[ "$(id -u)" -eq 0 ] || skip "needs root for a private mount namespace and mknod"
command -v unshare >/dev/null || skip "unshare is not installed"
start_sim --value 235

note a character device stays one, a block device is refused
mkdir "$T/ns"
unshare -m --propagation private -- bash -c '
  set -e
  mount -t tmpfs tmpfs "$1"
  mknod -m 666 "$1/null" c 1 3
  for format in prometheus csv; do
    "$2" --port "$3" --format $format --output "$1/null" || echo "status $? ($format)"
  done
  stat -c %F "$1/null"
  mknod "$1/block" b 7 0
  "$2" --port "$3" --format prometheus --output "$1/block" || echo "status $? (block)"
  stat -c %F "$1/block"
  ls -A "$1"' _ "$T/ns" "$READ" "$PORT" >"$T/out" 2>"$T/err"
STATUS=$?
expect 0 "character special file"$'\n'"status 5 \\(block\\)"$'\n'"block special file"$'\n'"block"$'\n'"null" \
  "zepral6n-read: --output $T/ns/block is a block device, not written"

note a symbolic link stays a link, and its target holds the reading
mkdir "$T/textfile"
ln -s real.prom "$T/textfile/zepral6n.prom"
echo old >"$T/textfile/real.prom"
for round in 1 2; do
  run_read --port "$PORT" --format prometheus --output "$T/textfile/zepral6n.prom"
  expect 0 "" ""
  [ -L "$T/textfile/zepral6n.prom" ] || fail "round $round: the link was replaced"
  [ "$(readlink "$T/textfile/zepral6n.prom")" = real.prom ] || fail "round $round: the link changed"
  grep -q '^zepral6n_reading_ok{.*} 1$' "$T/textfile/real.prom" ||
    fail "round $round: the target: $(cat "$T/textfile/real.prom")"
  # A link whose target is not there yet has its target made.
  rm "$T/textfile/real.prom"
done

note a link to a link for the CSV log: one header, the readings appended
ln -s log.csv "$T/second"
ln -s second "$T/first"
run_read --port "$PORT" --count 2 --interval 0.1 --format csv --output "$T/first"
expect 0 "" ""
run_read --port "$PORT" --format csv --output "$T/first"
[ -L "$T/first" ] && [ -L "$T/second" ] || fail "a link was replaced"
STATUS=0 T_OUT=$T/out
cp "$T/log.csv" "$T/out"
: >"$T/err"
expect 0 "time,port,serial,name,celsius,status"$'\n'"$RFC3339,$PORT,,,23\\.5,ok"$'\n'"$RFC3339,$PORT,,,23\\.5,ok"$'\n'"$RFC3339,$PORT,,,23\\.5,ok" ""

note a FIFO with a reader gets the reading
mkfifo "$T/fifo"
cat "$T/fifo" >"$T/fifo.out" &
reader=$!
run_read --port "$PORT" --format prometheus --output "$T/fifo"
expect 0 "" ""
wait_ended 20 "$reader"
[ -p "$T/fifo" ] || fail "the FIFO was replaced"
grep -q '^zepral6n_reading_ok{.*} 1$' "$T/fifo.out" || fail "the FIFO's reader got: $(cat "$T/fifo.out")"

note standard output as the output path: the CSV header once per run
"$READ" --port "$PORT" --format csv --count 3 --interval 0.1 --output /dev/stdout 2>"$T/err" |
  cat >"$T/out"
STATUS=${PIPESTATUS[0]}
expect 0 "time,port,serial,name,celsius,status"$'\n'"$RFC3339,$PORT,,,23\\.5,ok"$'\n'"$RFC3339,$PORT,,,23\\.5,ok"$'\n'"$RFC3339,$PORT,,,23\\.5,ok" ""

note anything else is refused
mkdir "$T/directory"
# name | path | what the message says it is
refused=(
  "directory|$T/directory|a directory"
  "link_to_a_directory|$T/to_directory|a directory"
)
ln -s directory "$T/to_directory"
for row in "${refused[@]}"; do
  IFS='|' read -r name path what <<<"$row"
  note "$name"
  for format in prometheus csv; do
    run_read --port "$PORT" --format "$format" --output "$path"
    expect 5 "" "zepral6n-read: --output $path is $what, not written"
  done
  [ -z "$(ls -A "$T/directory")" ] || fail "$name: written into: $(ls -A "$T/directory")"
done
[ -L "$T/to_directory" ] || fail "the link to the directory was replaced"
echo PASS
