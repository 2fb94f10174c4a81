#!/bin/sh
# Whole-process timing of the door runner: one granted entry of a local caller
# (no caller line, headless local screen, a door that starts nothing), against
#   - /bin/true, the cost of starting any process (the process floor), and
#   - `cat doors.lck <door>.lck`, the cost of reading both files once (the read floor),
# on a small installation (1 door, 1 caller) and a large one (32767 doors with the
# door last, 100,000 callers with the caller last), with the peak memory of each.
#
#   bench/runner_process.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR (default: build-bench beside this folder's parent) must hold, or gets
# built with, bin/velgate and bin/make_installation; without it the script
# configures an optimised build there first. RUNS is the number of timed runs of
# each command (default 200 small, a quarter of that large).
#
# Times come from hyperfine when it is installed, otherwise from a plain loop
# (means only, the loop's own fork costing every command alike);
# RUNNER_BENCH_TIMER=loop chooses the loop even where hyperfine is installed.
# Peak memory is the maximum resident set size from /usr/bin/time -v (Debian
# package time); without it the memory columns show n/a. (A child started from a
# larger process, python3 for one, is charged that process's size, so no such
# fallback is offered.)
#
# Every run rewrites the caller's log entry and the door's record in place: the
# door allows 32767 plays a day with no wait, and the caller is already in the
# log, so no file grows and run after run is the same granted entry (checked at
# the end).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs=${2:-200}
largeRuns=$((runs / 4))
[ "$largeRuns" -ge 10 ] || largeRuns=10

if [ ! -x "$build/bin/velgate" ] || [ ! -x "$build/bin/make_installation" ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELGATE_BENCH=ON >/dev/null
  fi
  cmake --build "$build" -j8 --target velgate make_installation >/dev/null
fi
bin=$(cd "$build/bin" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/velgate-process-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
case "$work" in *[[:space:]]*) echo "the temporary directory must not hold blanks: $work" >&2; exit 1 ;; esac

export VELGATE_LINE=none VELGATE_CONSOLE=headless
unset VELGATE_SCREEN VELGATE_KEYS COMSPEC || true

# install NAME DOORS CALLERS: an installation under $work/NAME, the runner linked in
# as velgate beside Velgate.cfg (the runner reads the file from its own directory).
install() {
  "$bin/make_installation" "$work/$1" "$2" "$3"
  ln -s "$bin/velgate" "$work/$1/c/MAX/VELGATE/velgate"
}
install small 1 1
install large 32767 100000

dir() { echo "$work/$1/c/MAX/VELGATE"; }
runner() { echo "$(dir "$1")/velgate 1 0 1 1 BENCH"; }
readFloor() { echo "cat $(dir "$1")/doors.lck $(dir "$1")/BENCH.lck"; }
size() { wc -c <"$1" | tr -d ' '; }

# One run on each installation must be a granted entry (exit code 0).
check_granted() {
  for inst in small large; do
    rc=0
    # shellcheck disable=SC2046 # the command line is split into words on purpose
    set -- $(runner "$inst")
    VELGATE_DRIVES="C=$work/$inst/c" "$@" >/dev/null 2>&1 || rc=$?
    if [ "$rc" -ne 0 ]; then
      echo "the runner ended with exit code $rc on the $inst installation, not 0 (granted)" >&2
      exit 1
    fi
  done
}
check_granted

now_ns() { date +%s%N; }

# time_ms N CMD...: the time of one run of CMD in ms, over N runs after a warm-up:
# "MEDIAN FASTEST".
if [ "${RUNNER_BENCH_TIMER:-}" != loop ] && command -v hyperfine >/dev/null 2>&1; then
  timer="hyperfine"
  time_ms() {
    n=$1
    shift
    hyperfine -N --style none --warmup 10 --runs "$n" --export-csv "$work/t.csv" "$*" >/dev/null 2>&1
    # command,mean,stddev,median,user,system,min,max (seconds): median and fastest run
    awk -F, 'NR == 2 { printf "%.3f %.3f", $4 * 1000, $7 * 1000 }' "$work/t.csv"
  }
else
  timer="plain loop (means)"
  time_ms() {
    n=$1
    shift
    "$@" >/dev/null 2>&1 || true
    start=$(now_ns)
    i=0
    while [ "$i" -lt "$n" ]; do
      "$@" >/dev/null 2>&1 || true
      i=$((i + 1))
    done
    end=$(now_ns)
    # The loop knows only the mean, which stands for the median and the fastest run alike.
    echo "$start $end $n" | awk '{ m = ($2 - $1) / 1e6 / $3; printf "%.3f %.3f", m, m }'
  }
fi

# peak_kib CMD...: the largest maximum resident set size of nine runs, in KiB.
# The figure counts the program's code pages the kernel maps from the page cache
# along with those a run touches, in windows whose place moves with the address
# the program is loaded at: one run may show 128 KiB more than the next of the
# same command, so one run or three say little.
if [ -x /usr/bin/time ] && /usr/bin/time -v true >/dev/null 2>&1; then
  peak_kib() {
    best=0
    for _ in 1 2 3 4 5 6 7 8 9; do
      k=$(/usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }')
      [ "$k" -gt "$best" ] && best=$k
    done
    echo "$best"
  }
else
  peak_kib() { echo "n/a"; }
fi

ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "n/a" }'; }

small_before=$(size "$(dir small)/BENCH.lck")
large_before=$(size "$(dir large)/BENCH.lck")
doors_before=$(size "$(dir large)/doors.lck")

# command WHICH INSTALLATION: the command line to time.
command_of() {
  case $1 in
  runner) runner "$2" ;;
  true) echo /bin/true ;;
  read) readFloor "$2" ;;
  esac
}

# The machine's load drifts (other builds, the page cache), so the three commands
# take turns: $rounds rounds of a few runs each. Each figure is the median of the
# rounds' medians; the fastest run of all is shown too, as the cost with the least
# interference.
rounds=10
median() { awk '{ print $1 }' "$1" | sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fastest() { awk '{ print $2 }' "$1" | sort -n | head -n 1; }

echo "timer: $timer; $runs runs small, $largeRuns runs large, in $rounds rounds"
printf '%-36s %10s %8s %8s %7s %7s %11s %11s %10s %8s %8s\n' installation runner_ms true_ms read_ms r/true r/read \
  "best r/true" "best r/read" runner_KiB true_KiB cat_KiB
summary=
for inst in small large; do
  n=$runs
  [ "$inst" = large ] && n=$largeRuns
  per=$(((n + rounds - 1) / rounds))
  export VELGATE_DRIVES="C=$work/$inst/c"
  rm -f "$work/runner.ms" "$work/true.ms" "$work/read.ms"
  round=0
  while [ "$round" -lt "$rounds" ]; do
    for which in runner true read; do
      # shellcheck disable=SC2046 # the command line is split into words on purpose
      time_ms "$per" $(command_of "$which" "$inst") >>"$work/$which.ms"
      echo >>"$work/$which.ms"
    done
    round=$((round + 1))
  done
  r=$(median "$work/runner.ms")
  t=$(median "$work/true.ms")
  c=$(median "$work/read.ms")
  # shellcheck disable=SC2046
  rk=$(peak_kib $(runner "$inst"))
  tk=$(peak_kib /bin/true)
  # shellcheck disable=SC2046
  ck=$(peak_kib $(readFloor "$inst"))
  doors=$(($(size "$(dir "$inst")/doors.lck") / 1365))
  callers=$(($(size "$(dir "$inst")/BENCH.lck") / 50))
  rf=$(fastest "$work/runner.ms")
  tf=$(fastest "$work/true.ms")
  cf=$(fastest "$work/read.ms")
  printf '%-36s %10s %8s %8s %7s %7s %11s %11s %10s %8s %8s\n' "$inst ($doors doors, $callers callers)" "$r" "$t" "$c" \
    "$(ratio "$r" "$t")" "$(ratio "$r" "$c")" "$(ratio "$rf" "$tf")" "$(ratio "$rf" "$cf")" "$rk" "$tk" "$ck"
  if [ "$inst" = small ]; then
    summary="small: runner/true $(ratio "$r" "$t") (best $(ratio "$rf" "$tf"); aim at most 1.5), peak $rk KiB"
  else
    summary="$summary; large: runner/read floor $(ratio "$r" "$c") (best $(ratio "$rf" "$cf"); aim at most 1.2), peak $rk KiB"
  fi
done
echo
echo "$summary"

# Counts that the machine's load does not move: the instructions one run
# executes, loader included (valgrind's callgrind), and its system calls (strace).
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected :|I +refs:/ { gsub(",", "", $NF); print $NF; exit }'
}
syscalls() {
  strace -f -c -o "$work/strace.txt" "$@" >/dev/null 2>&1 || true
  awk '$NF == "total" { print $4 }' "$work/strace.txt"
}
if command -v valgrind >/dev/null 2>&1 && command -v strace >/dev/null 2>&1; then
  echo
  printf '%-36s %14s %12s %12s %8s %8s %13s %11s %11s\n' installation runner_instr true_instr read_instr i/true i/read \
    runner_calls true_calls read_calls
  for inst in small large; do
    export VELGATE_DRIVES="C=$work/$inst/c"
    # shellcheck disable=SC2046
    ri=$(instructions $(runner "$inst"))
    ti=$(instructions /bin/true)
    # shellcheck disable=SC2046
    ci=$(instructions $(readFloor "$inst"))
    # shellcheck disable=SC2046
    rs=$(syscalls $(runner "$inst"))
    ts=$(syscalls /bin/true)
    # shellcheck disable=SC2046
    cs=$(syscalls $(readFloor "$inst"))
    printf '%-36s %14s %12s %12s %8s %8s %13s %11s %11s\n' "$inst" "$ri" "$ti" "$ci" "$(ratio "$ri" "$ti")" \
      "$(ratio "$ri" "$ci")" "$rs" "$ts" "$cs"
  done
  echo "aims: small runner/true at most 1.5 in time and 2.5 in instructions, at most 80 system calls;"
  echo "      large runner/read floor at most 1.2 in time"
else
  echo
  echo "instruction and system-call counts need valgrind and strace (Debian packages valgrind, strace)"
fi

# Every run was a granted entry of a known caller: nothing may have grown.
[ "$(size "$(dir small)/BENCH.lck")" = "$small_before" ] || { echo "the small caller log grew" >&2; exit 1; }
[ "$(size "$(dir large)/BENCH.lck")" = "$large_before" ] || { echo "the large caller log grew" >&2; exit 1; }
[ "$(size "$(dir large)/doors.lck")" = "$doors_before" ] || { echo "doors.lck changed size" >&2; exit 1; }
check_granted
