#!/bin/sh
# Whole-process measurement of velconf's door files: importing 32767 doors
# (every field used, texts with characters outside ASCII), merging the same
# file over the full database, and exporting it again; wall time and peak
# memory (maximum resident set size), next to the same on 100 doors.
#
# Memory must stay small: --replace streams the file into the new database
# door by door, so it should cost about the same for 100 doors and for
# 32767; --merge holds the file's doors (not the database) while it merges.
#
#   bench/velconf_import_bench.sh [BIN_DIR] [RUNS]
#
# BIN_DIR holds velconf (default build-bench/bin, as built by
# `cmake --preset bench && cmake --build --preset bench`).
set -eu

bin=${1:-$(dirname "$0")/../build-bench/bin}
runs=${2:-5}
bin=$(cd "$bin" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velconf-import-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
[ -x "$bin/velconf" ] || { echo "missing $bin/velconf" >&2; exit 1; }

# A door file of $1 doors, each with every field and three commands.
door_file() {
  awk -v n="$1" 'BEGIN {
    print "["
    for (i = 0; i < n; i++) {
      printf "  {\"name\": \"D%d\", \"minWait\": %d, \"playLength\": %d, \"playsPerDay\": %d,", i, i % 99 + 1, (i * 7) % 99 + 1, (i * 3) % 99 + 1
      printf " \"timesOpened\": %d, \"statisticsName\": \"Légende %d ░\", \"directExec\": %s,", i % 32768, i, (i % 2 ? "true" : "false")
      printf " \"doorMode\": \"CHAIN\", \"outputFile\": \"N:\\\\NODES\\\\%d\\\\CHAIN.TXT\",", i
      printf " \"commands\": [\"cd /srv/doors/d%d\", \"./door -n \\\"$NODE\\\" --dropfile $NODE_DIR/CHAIN.TXT\", \"exit\"]}", i
      print (i + 1 < n ? "," : "")
    }
    print "]"
  }'
}

export VELGATE_CONSOLE=headless
unset VELGATE_SCREEN VELGATE_DRIVES VELGATE_LOG || true

now_ns() { date +%s%N; }

# Mean wall time in ms of $runs runs of "$@" in directory $dir, each after
# `prepare` (not timed).
mean_ms() {
  total=0
  i=0
  while [ "$i" -lt "$runs" ]; do
    prepare
    start=$(now_ns)
    (cd "$dir" && "$@") >/dev/null
    end=$(now_ns)
    total=$((total + end - start))
    i=$((i + 1))
  done
  echo "$total $runs" | awk '{ printf "%.1f", $1 / 1e6 / $2 }'
}

peak_kib() {
  prepare
  (cd "$dir" && /usr/bin/time -v "$@" 2>&1 >/dev/null) | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

printf '%-26s %10s %12s %14s\n' operation doors ms peak_KiB
for n in 100 32767; do
  door_file "$n" >"$work/doors-$n.json"
  dir="$work/db-$n"
  mkdir -p "$dir"

  prepare() { rm -f "$dir/DOORS.LCK"; }
  t=$(mean_ms "$bin/velconf" import "$work/doors-$n.json")
  m=$(peak_kib "$bin/velconf" import "$work/doors-$n.json")
  size=$(wc -c <"$dir/DOORS.LCK")
  [ "$size" -eq $((n * 1365)) ] || { echo "import wrote $size bytes for $n doors" >&2; exit 1; }
  printf '%-26s %10s %12s %14s\n' "import (new database)" "$n" "$t" "$m"

  prepare() { :; }
  t=$(mean_ms "$bin/velconf" import --replace "$work/doors-$n.json")
  m=$(peak_kib "$bin/velconf" import --replace "$work/doors-$n.json")
  printf '%-26s %10s %12s %14s\n' "import --replace" "$n" "$t" "$m"

  t=$(mean_ms "$bin/velconf" import --merge "$work/doors-$n.json")
  m=$(peak_kib "$bin/velconf" import --merge "$work/doors-$n.json")
  printf '%-26s %10s %12s %14s\n' "import --merge (updates)" "$n" "$t" "$m"

  t=$(mean_ms "$bin/velconf" export)
  m=$(peak_kib "$bin/velconf" export)
  printf '%-26s %10s %12s %14s\n' "export" "$n" "$t" "$m"

  # The round trip holds here too: the export is the file imported.
  (cd "$dir" && "$bin/velconf" export) >"$work/again-$n.json"
  cp "$dir/DOORS.LCK" "$work/before-$n.lck"
  (cd "$dir" && "$bin/velconf" import --replace "$work/again-$n.json")
  cmp -s "$dir/DOORS.LCK" "$work/before-$n.lck" || { echo "export then import changed DOORS.LCK" >&2; exit 1; }
done
printf '(door file of 32767 doors: %s bytes; database %s bytes)\n' "$(wc -c <"$work/doors-32767.json")" \
  "$((32767 * 1365))"
