#!/bin/sh
# A longer fuzz run: builds the fuzz targets (the `fuzz` preset: clang,
# libFuzzer, ASan + UBSan) and runs each for SECONDS (default 300), one after
# another, from its seed corpus. What a run finds stays in
# build-fuzz/fuzz/found/NAME for the next run; a crash is written there as
# NAME-crash-... and the script ends with the fuzzer's code.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]     e.g. scripts/fuzz.sh 600 caller_log
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-300}
[ $# -gt 0 ] && shift
targets=${*:-"config caller_record door_database caller_log key_script ansi console"}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

for name in $targets; do
  found=build-fuzz/fuzz/found/$name
  mkdir -p "$found"
  echo "== fuzz_$name for $seconds s"
  build-fuzz/fuzz/fuzz_$name -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$found-" "$found" "fuzz/corpus/$name"
done
