#!/usr/bin/env bash
# The settings file as other programs treat it, with the whole program running: a value
# nested far deeper than any sane file, saves by editors (a new file renamed over the
# old one, an in-place rewrite, a backup rename then a new file), an outside change at
# the moment the window closes, and the program's own write right before its exit.
source "$(dirname "$0")/lib.sh"
start_x
fake_trees # no serial port at all
dir=$(dirname "$SETTINGS")
mkdir -p "$dir"

# What the store holds after the program's own write: the file parsed, compared as JSON.
holds() { # file key value
  /usr/bin/python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); sys.exit(d.get(sys.argv[2]) != sys.argv[3])' "$@" 2>/dev/null
}
toggle_theme() { open_menu; click_word '^Theme$'; }

# 1. A deep value: the program runs and ends normally, and the file is left as it was
# (or, had it been accepted, written back whole).
deep=$(printf '{"Port":"/dev/ttyACM9","x":%s%s}' "$(printf '[%.0s' $(seq 30000))" "$(printf ']%.0s' $(seq 30000))")
printf '%s\n' "$deep" >"$SETTINGS"
start_monitor
kill -0 "$MON_PID" || fail "the program ended with a deep value in its settings"
close_monitor || fail "exit status $? with a deep value in the settings"
[ "$(cat "$SETTINGS")" = "$deep" ] || fail "the settings file changed: $(head -c 80 "$SETTINGS") ($(wc -c <"$SETTINGS") bytes)"
note "deep value: $(grep -A1 -x 'Preferences load error:' "$T/mon.err" | tail -n 1)"

# 2. Saves by an editor while the program runs; after each kind of save, a theme
# toggle writes what the program holds, which must be that save.
printf '{"Kept":"yes"}\n' >"$SETTINGS"
start_monitor
sleep 0.3
toggled() { # theme: the toggle's write holds it and the last save
  toggle_theme
  wait_until 20 'holds "$SETTINGS" Theme '"$1" || fail "the toggle did not write: $(cat "$SETTINGS")"
  holds "$SETTINGS" Saved "$2" || fail "the program lost the save $2: $(cat "$SETTINGS")"
}
for i in 1 2 3 4 5 6; do
  printf '{"Kept":"yes","Saved":"tmp%d"}\n' "$i" >"$dir/preferences.json.tmp$i"
  mv "$dir/preferences.json.tmp$i" "$SETTINGS"
  sleep 0.3
  holds "$SETTINGS" Saved "tmp$i" || fail "save $i was overwritten: $(cat "$SETTINGS")"
done
toggled Dark tmp6
sleep 0.3
printf '{"Kept":"yes","Saved":"in-place"}\n' >"$SETTINGS"
sleep 0.3
holds "$SETTINGS" Saved in-place || fail "the in-place save was overwritten: $(cat "$SETTINGS")"
toggled Light in-place
sleep 0.3
mv "$SETTINGS" "$SETTINGS~"
printf '{"Kept":"yes","Saved":"after-backup"}\n' >"$SETTINGS"
sleep 0.3
holds "$SETTINGS" Saved after-backup || fail "the save after a backup rename was overwritten: $(cat "$SETTINGS")"
toggled Dark after-backup
holds "$SETTINGS" Kept yes || fail "an entry was dropped: $(cat "$SETTINGS")"
close_monitor || fail "exit status $?"

# 3. The program's own write just before its exit: a toggle, then the close at once.
rm -f "$SETTINGS" "$SETTINGS~"
start_monitor
toggle_theme
"$XWIN" close "$WID"
wait "$MON_PID" || fail "exit status $? after a toggle and a close"
MON_PID=""
[ "$(cat "$SETTINGS")" = '{"Theme":"Dark"}' ] || fail "after a toggle and a close the file holds: $(cat "$SETTINGS")"

# 4. An outside change as the window closes, many times over: never an empty or a
# partial file. A larger file makes the program's write-back take long enough to be cut.
big=$(/usr/bin/python3 -c 'import json; print(json.dumps({"Port": "/dev/ttyACM9", **{"k%05d" % i: "v" * 40 for i in range(5000)}}, separators=(",", ":")))')
rounds=${ROUNDS:-20}
for ((round = 1; round <= rounds; round++)); do
  printf '%s\n' "$big" >"$SETTINGS"
  start_monitor
  printf '%s\n' "$big" >"$SETTINGS"
  sleep "0.0$((RANDOM % 10))"
  close_monitor || fail "round $round: exit status $?"
  holds "$SETTINGS" Port /dev/ttyACM9 && holds "$SETTINGS" k04999 "$(printf 'v%.0s' $(seq 40))" ||
    fail "round $round: the file was cut to $(wc -c <"$SETTINGS") bytes"
done
note "$rounds closes during an outside change"
echo PASS
