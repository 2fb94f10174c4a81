#!/bin/sh
# Whole-process comparison: velrank ranking a full door database against `cat`
# of the same file, wall time and peak memory (maximum resident set size).
# Memory must stay flat: a 100-door and a 32767-door database should cost alike.
#
#   bench/velrank_bench.sh [BIN_DIR] [RUNS]
#
# RUNS (default 20) runs of each command per round, in VELRANK_BENCH_ROUNDS
# (default 5) rounds that alternate the two commands.
#
# BIN_DIR holds velrank and velrank_bench (default build-bench/bin, as built by
# `cmake --preset bench && cmake --build --preset bench`).
set -eu

bin=${1:-$(dirname "$0")/../build-bench/bin}
runs=${2:-20}
bin=$(cd "$bin" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velrank-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

for f in velrank velrank_bench; do
  [ -x "$bin/$f" ] || { echo "missing $bin/$f" >&2; exit 1; }
done

mkdir "$work/small" "$work/random" "$work/ascending"
"$bin/velrank_bench" --write-database="$work/small/doors.lck,100"
"$bin/velrank_bench" --write-database="$work/random/doors.lck,32767,random"
"$bin/velrank_bench" --write-database="$work/ascending/doors.lck,32767,ascending"

export VELGATE_CONSOLE=headless
unset VELGATE_SCREEN VELGATE_DRIVES || true

now_ns() { date +%s%N; }

# Mean wall time in ms of $runs runs of the command, after one warm-up run.
mean_ms() {
  "$@" >/dev/null 2>&1
  start=$(now_ns)
  i=0
  while [ "$i" -lt "$runs" ]; do
    "$@" >/dev/null 2>&1
    i=$((i + 1))
  done
  end=$(now_ns)
  echo "$start $end $runs" | awk '{ printf "%.2f", ($2 - $1) / 1e6 / $3 }'
}

peak_kib() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

printf '%-22s %10s %10s %8s %12s %12s\n' database velrank_ms cat_ms ratio velrank_KiB cat_KiB
# The machine's load drifts: velrank and cat take turns, $rounds rounds of
# $runs runs each, and each figure is the median of the rounds' means.
rounds=${VELRANK_BENCH_ROUNDS:-5}
median_of_rounds_file() {
  sort -n "$1" | awk 'NF { v[++n] = $1 } END { if (n % 2) print v[(n + 1) / 2]; else printf "%.2f", (v[n / 2] + v[n / 2 + 1]) / 2 }'
}
for db in small random ascending; do
  cd "$work/$db"
  rm -f "$work/v.ms" "$work/c.ms"
  i=0
  while [ "$i" -lt "$rounds" ]; do
    mean_ms "$bin/velrank" bull >>"$work/v.ms"
    echo >>"$work/v.ms"
    mean_ms cat doors.lck >>"$work/c.ms"
    echo >>"$work/c.ms"
    i=$((i + 1))
  done
  v=$(median_of_rounds_file "$work/v.ms")
  c=$(median_of_rounds_file "$work/c.ms")
  vm=$(peak_kib "$bin/velrank" bull)
  cm=$(peak_kib cat doors.lck)
  size=$(wc -c <doors.lck)
  test -s BULL.BBS || { echo "velrank wrote no bulletin" >&2; exit 1; }
  ratio=$(echo "$v $c" | awk '{ printf "%.2f", $1 / $2 }')
  printf '%-22s %10s %10s %8s %12s %12s\n' "$db ($((size / 1365)) doors)" "$v" "$c" "$ratio" "$vm" "$cm"
done
