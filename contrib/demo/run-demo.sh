#!/bin/sh
# Builds the runner and lets the demo caller enter the demo door GWAR23 once.
# Run it again to see the counts grow; the fourth entry of the day is refused.
#   contrib/demo/run-demo.sh             one more entry
#   contrib/demo/run-demo.sh --fresh     start over with the bundled installation
#   contrib/demo/run-demo.sh --velconf   edit the demo's doors with velconf instead
set -eu
fresh=no
velconf=no
for arg in "$@"; do
  case $arg in
    --fresh) fresh=yes ;;
    --velconf) velconf=yes ;;
    *) echo "usage: $0 [--fresh] [--velconf]" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$repo/build

(cd "$repo" && cmake --preset default >/dev/null && cmake --build --preset default --target velgate velconf >/dev/null)

run=$build/demo
if [ ! -d "$run" ] || [ "$fresh" = yes ]; then
  rm -rf "$run"
  cp -R "$here/install" "$run"
fi
# The runner reads Velgate.cfg from the directory its own file lies in.
ln -sf "$build/bin/velgate" "$run/c/MAX/VELGATE/velgate"

export VELGATE_DRIVES="C=$run/c"     # drive C: of the demo BBS
export VELGATE_LINE=none             # a local logon: no modem line
export COMSPEC="$repo/contrib/velgate-comspec"
export VELGATE_DEMO="$run"           # used by the demo door's commands
cd "$run"

if [ "$velconf" = yes ]; then
  # velconf edits the door database of the directory it starts in.
  cd "$run/c/MAX/VELGATE"
  exec "$build/bin/velconf"
fi

rc=0
"$run/c/MAX/VELGATE/velgate" 1 0 1 1 GWAR23 || rc=$?

count() {  # a little-endian 16-bit number at an offset of a file
  od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '
}
echo
echo "velgate ended with exit code $rc (0 = entry granted, 1 = refused)"
echo "GWAR23 opened $(count c/MAX/VELGATE/doors.lck 15) times in all;" \
     "Demo Caller played it $(count c/MAX/VELGATE/GWAR23.lck 48) times today (3 allowed)."
echo "Drop file: $run/c/DOORS/DORINFO1.DEF"
