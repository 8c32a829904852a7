#!/usr/bin/env bash
# Soak and stress of the real program under Xvfb, with the simulated sensor in the
# fake system of the end-to-end tests. Figures only, no limits; prints one table.
#   1. SOAK_MINUTES (10) of replies at the rate the receiver takes: a reply every pass,
#      every fourth write a burst of three (more than one read holds): memory,
#      descriptors and threads, and screenshots that show which reading was on the
#      display at that moment, against the readings the simulator sent just before.
#   2. SOAK_CYCLES (1000) connect/disconnect cycles through the connect button.
#   3. SOAK_RESCANS (1000) rescans through the rescan button, with ports appearing and
#      disappearing in the fake /dev and /sys/class/tty between them; each tree is also
#      scanned by scan-bench, the same listing code timed in its own process.
#   4. SOAK_STARTS (200) starts, each closed while replies stream in after a random
#      delay: every exit status and the close times.
# Usage: bench/soak.sh BUILD_DIR   (as root, like the end-to-end tests)
BUILD=$(cd "${1:?usage: bench/soak.sh BUILD_DIR}" && pwd)
# The display samples, what OCR read in them and what the simulator sent are kept here.
OUT=${OUT:-$BUILD/soak-output}
rm -rf "$OUT"
source "$(dirname "$0")/lib.sh"
MINUTES=${SOAK_MINUTES:-10}
CYCLES=${SOAK_CYCLES:-1000}
RESCANS=${SOAK_RESCANS:-1000}
STARTS=${SOAK_STARTS:-200}
SCAN_BENCH=$BUILD/bench/scan-bench

fds() { find "/proc/$1/fd" -mindepth 1 | wc -l; }
threads() { awk '$1 == "Threads:" {print $2}' "/proc/$1/status"; }
now_ms() { date +%s%3N; }
max() { if (($1 > $2)); then echo "$1"; else echo "$2"; fi; }
connected() { [ "$(title)" = "$TITLE (connected)" ]; }
disconnected() { [ "$(title)" = "$TITLE (not connected)" ]; }
# btnScan is the control left of btnConnect.
click_scan() {
  local g w
  g=$(geometry); w=${g%x*}
  click_at $((w - 63)) 20
}
declare -A fig

start_x
fake_system
start_sim --count --burst 3 4
remember '{"Port":"/dev/ttyACM0"}'
machine="$(date -u +%Y-%m-%d), $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), load $(cut -d' ' -f1-3 /proc/loadavg)"

# 1. Streaming.
start_monitor
connected || fail "not connected at start: $(title)"
pid=$MON_PID
sim stream 50
sleep 5
fig[rss0]=$(kib "$pid" Rss) fig[pss0]=$(kib "$pid" Pss) fig[fd0]=$(fds "$pid") fig[th0]=$(threads "$pid")
fig[rssmax]=${fig[rss0]} fig[pssmax]=${fig[pss0]} fig[fdmax]=${fig[fd0]} fig[thmax]=${fig[th0]}
mkdir -p "$OUT/samples"
: >"$T/samples.txt"
shots=0
end=$((SECONDS + $(awk -v m="$MINUTES" 'BEGIN {printf "%d", m * 60}')))
while ((SECONDS < end)); do
  sleep 4.$((RANDOM % 10))
  fig[rssmax]=$(max "$(kib "$pid" Rss)" "${fig[rssmax]}")
  fig[pssmax]=$(max "$(kib "$pid" Pss)" "${fig[pssmax]}")
  fig[fdmax]=$(max "$(fds "$pid")" "${fig[fdmax]}")
  fig[thmax]=$(max "$(threads "$pid")" "${fig[thmax]}")
  # Only the screenshot is taken now; reading it waits until the end, so that OCR
  # takes no processor time from the program while it runs.
  t0=$(now_ms)
  import -window "$WID" -crop 380x30+0+40 "$OUT/samples/$shots.png" 2>/dev/null
  t1=$(now_ms)
  echo "$shots $t0 $t1" >>"$T/samples.txt"
  shots=$((shots + 1))
done
fig[rss1]=$(kib "$pid" Rss) fig[pss1]=$(kib "$pid" Pss) fig[fd1]=$(fds "$pid") fig[th1]=$(threads "$pid")
fig[rssmax]=$(max "${fig[rss1]}" "${fig[rssmax]}") fig[pssmax]=$(max "${fig[pss1]}" "${fig[pssmax]}")
grep '^tx ' "$T/sim.out" >"$OUT/tx.txt" # what was sent while streaming; the sensor goes on

# 2. Connect/disconnect cycles, while the sensor goes on sending.
fig[cycfd0]=$(fds "$pid")
fig[cycfailed]=0
for ((i = 0; i < CYCLES; i++)); do
  click_connect
  if wait_until 5 disconnected; then
    click_connect
    wait_until 5 connected && continue
  fi
  fig[cycfailed]=$((fig[cycfailed] + 1))
  note "cycle $i failed: $(title)"
  # A failed connect shows its dialog; close it and start again from connected.
  ocr_text "$(shot_root "cycle-$i")" | grep -q 'Cannot connect' && click_button_below '^Cannot$'
  disconnected && click_connect
  wait_until 5 connected || fail "cannot get back to connected after cycle $i"
done
fig[cycfd1]=$(fds "$pid")

# 3. Rescans. The pool: sensors on ttyACM1-4 and ttyUSB0-1 (a usb-serial adapter),
# another vendor's adapter on ttyUSB2-3, and ttyS1-3 without hardware. ttyS0 is a FIFO
# that stays: the probe opens it, which tells the script that this rescan has read
# /dev, and when it has, the rescan before it has ended.
pool=(ttyACM1 ttyACM2 ttyACM3 ttyACM4 ttyUSB0 ttyUSB1 ttyUSB2 ttyUSB3 ttyS1 ttyS2 ttyS3)
declare -A present gone
add_port() {
  case $1 in
    ttyACM*) sysfs_usb_port "$1" 0483 a26a ;;
    ttyUSB[01]) sysfs_usb_port "$1" 0483 A26A usb-serial ;;
    ttyUSB*) sysfs_usb_port "$1" 1a86 7523 usb-serial ;;
  esac
  : >"$T/dev/$1"
  present[$1]=1
  unset "gone[$1]"
}
remove_port() { # the /sys side goes two rescans later, when no listing can still use it
  rm -f "$T/dev/$1"
  unset "present[$1]"
  gone[$1]=$2
}
sensors_present() {
  local n=1 p # ttyACM0, the simulator, stays
  for p in "${!present[@]}"; do [[ $p == ttyACM* || $p == ttyUSB[01] ]] && n=$((n + 1)); done
  echo "$n"
}
mkfifo "$T/dev/ttyS0"
mkdir -p "$T/sysroot/class"
ln -s ../../tty "$T/sysroot/class/tty"
coproc SCANNER { "$SCAN_BENCH" "$T/dev" "$T/sysroot"; }
: >"$T/scan-us"
fig[scanwrong]=0 fig[unsynced]=0
fig[scanfd0]=$(fds "$pid")
for ((i = 0; i < RESCANS; i++)); do
  for p in "${!gone[@]}"; do
    ((i - gone[$p] >= 2)) && { rm -rf "$T/tty/$p" "$T/tty/.usb/$p"; unset "gone[$p]"; }
  done
  for ((k = RANDOM % 3 + 1; k > 0; k--)); do
    p=${pool[RANDOM % ${#pool[@]}]}
    if [ -n "${present[$p]:-}" ]; then remove_port "$p" "$i"; else add_port "$p"; fi
  done
  echo scan >&"${SCANNER[1]}"
  read -r us offered <&"${SCANNER[0]}" || fail "scan-bench ended at rescan $i"
  echo "$us" >>"$T/scan-us"
  [ "$offered" = "$(sensors_present)" ] || fig[scanwrong]=$((fig[scanwrong] + 1))
  (exec 3<"$T/dev/ttyS0") &
  reader=$!
  wait_until 2 '[ "$(cat /proc/$reader/wchan 2>/dev/null)" = wait_for_partner ]'
  click_scan
  if ! wait_until 5 '! kill -0 $reader 2>/dev/null'; then
    fig[unsynced]=$((fig[unsynced] + 1))
    kill "$reader" 2>/dev/null
  fi
  wait "$reader" 2>/dev/null
  kill -0 "$pid" 2>/dev/null || fail "the monitor ended at rescan $i"
done
fig[scanfd1]=$(fds "$pid")
eval "exec ${SCANNER[1]}>&-"
fig[scanmax]=$(sort -g "$T/scan-us" | tail -n 1)
fig[scanmed]=$(median <"$T/scan-us")
for p in "${pool[@]}"; do rm -rf "$T/dev/$p" "$T/tty/$p" "$T/tty/.usb/$p"; done
rm -f "$T/dev/ttyS0"
close_monitor || fail "exit status $? after the rescans"

# 4. Starts, each closed while replies stream in.
: >"$T/close-ms"
declare -A statuses
for ((i = 0; i < STARTS; i++)); do
  start_monitor
  connected || note "start $i: $(title)"
  sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
  if ms=$("$XWIN" close-time "$WID" "$MON_PID"); then
    echo "$ms" >>"$T/close-ms"
  else
    kill -9 "$MON_PID" 2>/dev/null
  fi
  wait "$MON_PID"
  s=$?
  MON_PID=""
  statuses[$s]=$((${statuses[$s]:-0} + 1))
done
sim stream 0
fig[closemax]=$(sort -g "$T/close-ms" | tail -n 1)
fig[closemed]=$(median <"$T/close-ms")
fig[closed]=$(wc -l <"$T/close-ms")
fig[statuses]=$(for s in "${!statuses[@]}"; do printf '%s x %s, ' "${statuses[$s]}" "$s"; done | sed 's/, $//')

# The screenshots, read now: a sample counts as current when the display showed a
# reading that the simulator sent in the second before the shot was taken.
: >"$OUT/shown.txt"
while read -r n t0 t1; do
  # Enlarged smoothly and made black and white: plain scaling has OCR take this
  # font's dotted zero for an eight now and then.
  v=$(convert "$OUT/samples/$n.png" -resize 400% -threshold 60% "$T/ocr-sample.png" && ocr "$T/ocr-sample.png" - --psm 7 2>/dev/null |
    grep -Eo -- '-?[0-9]{1,3}[.,][0-9] ?C' | tail -n 1 | tr -d ' C.,')
  echo "$n $t0 $t1 ${v:--}" >>"$OUT/shown.txt"
done <"$T/samples.txt"
read -r fig[sent] fig[read] fig[current] fig[age] < <(awk '
  FNR == NR { t[NR] = $4; first[NR] = $2; n[NR] = $3; sent += $3; writes = NR; next }
  { shots++ }
  $4 != "-" { read++
    for (w = writes; w > 0 && t[w] > $3; w--) {}
    for (; w > 0 && t[w] >= $2 - 1000; w--)
      for (k = 0; k < n[w]; k++)
        if ((first[w] + k) % 10000 == $4 + 0) {
          current++
          age = $2 - t[w]; if (age > oldest) oldest = age
          w = 0; break
        }
  }
  END { print sent + 0, read + 0, current + 0, (oldest > 0 ? oldest : 0) }' "$OUT/tx.txt" "$OUT/shown.txt")

row() { printf '%-58s %s\n' "$1" "$2"; }
echo "soak on $machine"
row "figure" "value"
row "streaming: minutes" "$MINUTES"
row "RSS start / end / largest (KiB)" "${fig[rss0]} / ${fig[rss1]} / ${fig[rssmax]}"
row "RSS growth over the streaming (KiB)" "$((fig[rss1] - fig[rss0]))"
row "PSS start / end / largest (KiB)" "${fig[pss0]} / ${fig[pss1]} / ${fig[pssmax]}"
row "descriptors start / end / most" "${fig[fd0]} / ${fig[fd1]} / ${fig[fdmax]}"
row "threads start / end / most" "${fig[th0]} / ${fig[th1]} / ${fig[thmax]}"
row "readings the simulator sent" "${fig[sent]}"
row "display samples: taken / read / current (sent < 1 s before)" "$shots / ${fig[read]} / ${fig[current]}"
row "oldest current reading, sent before the shot began (ms)" "${fig[age]}"
row "connect/disconnect cycles: failed" "${fig[cycfailed]} of $CYCLES"
row "descriptors before / after the cycles" "${fig[cycfd0]} / ${fig[cycfd1]}"
row "rescans: descriptors before / after" "${fig[scanfd0]} / ${fig[scanfd1]}"
row "rescans not seen reaching the probe" "${fig[unsynced]} of $RESCANS"
row "scan time, median / largest (ms, scan-bench, same trees)" "$(awk -v a="${fig[scanmed]}" -v b="${fig[scanmax]}" 'BEGIN {printf "%.2f / %.2f", a / 1000, b / 1000}')"
row "scans offering other than the sensor ports present" "${fig[scanwrong]}"
row "starts closed while streaming: exit statuses" "${fig[statuses]}"
row "close request to exit, median / slowest (ms)" "${fig[closemed]} / ${fig[closemax]} (${fig[closed]} timed)"
