#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (FUZZ_SECONDS, 600 by default) from a fresh copy
# of its seed corpus under BUILD_DIR/work, then prints one table: executions,
# executions per second, corpus size, coverage features and crashes. Ends with status 1
# when a target crashed or broke a property; the input is kept in its artifacts.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS]
set -uo pipefail
BUILD=$(cd "${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS]}" && pwd)
SECONDS_EACH=${2:-${FUZZ_SECONDS:-600}}
SRC=$(cd "$(dirname "$0")" && pwd)
WORK=$BUILD/work
# FUZZ_TARGETS picks some of them.
read -ra TARGETS <<<"${FUZZ_TARGETS:-reply_parser settings_file text_escapes port_listing sensor_table}"

# An input may take 10 s and the process 2 GiB, a single allocation 256 MiB; past that
# it counts as a hang or a leak of memory, and the input is kept like a crash's.
LIMITS=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 -max_len=4096)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

stat() { awk -v k="stat::$1:" '$1 == k {print $2}' "$2"; }
# The coverage features and corpus size that libFuzzer last reported.
progress() { grep -Eo "$1: [0-9]+" "$2" | tail -n 1 | awk '{print $2}'; }

declare -A row
crashed=0
for t in "${TARGETS[@]}"; do
  dir=$WORK/$t
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  # The run adds what it finds to the corpus it is given: a copy, so that the source
  # tree keeps only the hand-made seeds.
  cp "$SRC/corpus/$t"/* "$dir/corpus/"
  echo "fuzzing $t for $SECONDS_EACH s" >&2
  "$BUILD/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -print_final_stats=1 "${LIMITS[@]}" \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" >"$dir/log" 2>&1
  status=$?
  found=$(find "$dir/artifacts" -type f ! -name 'slow-unit-*' | wc -l)
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    crashed=1
    [ "$found" -eq 0 ] && found=1
    echo "== $t ended with status $status; its log: $dir/log" >&2
    grep -E 'property broken|ERROR|SUMMARY|Test unit written' "$dir/log" | head -n 5 >&2
  fi
  row[$t]="$(stat number_of_executed_units "$dir/log") $(stat average_exec_per_sec "$dir/log") $(progress corp "$dir/log") $(progress ft "$dir/log") $found"
done

printf '%-16s %14s %10s %8s %10s %8s\n' "target ($SECONDS_EACH s)" executions exec/s corpus features crashes
for t in "${TARGETS[@]}"; do
  read -r execs rate corpus features found <<<"${row[$t]}"
  printf '%-16s %14s %10s %8s %10s %8s\n' "$t" "${execs:--}" "${rate:--}" "${corpus:--}" "${features:--}" "$found"
done
exit "$crashed"
