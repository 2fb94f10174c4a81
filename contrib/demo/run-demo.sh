#!/bin/sh
# Lets the demo caller enter the demo door GWAR23 once. Run it again to see
# the counts grow; the fourth entry of the day is refused.
#   run-demo.sh             one more entry
#   run-demo.sh --fresh     start over with the bundled installation
#   run-demo.sh --velconf   edit the demo's doors with velconf instead
#   run-demo.sh --velconf COMMAND...
#                           a velconf door command on the demo's doors, e.g.
#                           --velconf list, --velconf set GWAR23 plays=5,
#                           --velconf add LORD --dropfile DORINFO --output 'C:\DOORS\'
# In the source tree it builds the programs first and keeps the demo in
# build/demo. Installed (PREFIX/share/velgate/demo) it runs the installed
# programs and keeps the demo in $VELGATE_DEMO_DIR, by default
# ${XDG_STATE_HOME:-~/.local/state}/velgate-demo.
set -eu
fresh=no
velconf=no
while [ $# -gt 0 ]; do
  case $1 in
    --fresh) fresh=yes ;;
    # The rest of the line is velconf's.
    --velconf) velconf=yes; shift; break ;;
    *) echo "usage: $0 [--fresh] [--velconf [COMMAND...]]" >&2; exit 2 ;;
  esac
  shift
done
here=$(cd "$(dirname "$0")" && pwd)

if [ -f "$here/installed-paths" ]; then
  . "$here/installed-paths"
  bin=$(cd "$here/$bindir" && pwd)
  velgate=$bin/velgate
  velconf_bin=$bin/velconf
  comspec=$(cd "$here/$libexecdir" && pwd)/velgate-comspec
  run=${VELGATE_DEMO_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/velgate-demo}
else
  repo=$(cd "$here/../.." && pwd)
  build=$repo/build
  printf 'building velgate... '
  (cd "$repo" && cmake --preset default >/dev/null && cmake --build --preset default --target velgate velconf >/dev/null)
  echo done
  velgate=$build/bin/velgate
  velconf_bin=$build/bin/velconf
  comspec=$repo/contrib/velgate-comspec
  run=$build/demo
fi

if [ "$fresh" = yes ]; then
  rm -rf "$run"
fi
# A directory alone is no demo (build/demo may hold other build output):
# the bundled installation is copied in unless its Velgate.cfg is there.
if [ ! -f "$run/c/MAX/VELGATE/Velgate.cfg" ]; then
  mkdir -p "$run"
  cp -R "$here/install/." "$run/"
  chmod -R u+w "$run"
fi
mkdir -p "$run/c/DOORS"
# The runner reads Velgate.cfg from the directory its own file lies in.
ln -sf "$velgate" "$run/c/MAX/VELGATE/velgate"

export VELGATE_DRIVES="C=$run/c"     # drive C: of the demo BBS
export VELGATE_LINE=none             # a local logon: no modem line
export COMSPEC="$comspec"
export VELGATE_DEMO="$run"           # used by the demo door's commands
cd "$run"

if [ "$velconf" = yes ]; then
  # velconf edits the door database of the directory it starts in.
  cd "$run/c/MAX/VELGATE"
  exec "$velconf_bin" "$@"
fi

rc=0
"$run/c/MAX/VELGATE/velgate" 1 0 1 1 GWAR23 || rc=$?

count() {  # a little-endian 16-bit number at an offset of a file
  od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '
}
echo
echo "velgate ended with exit code $rc (0 = entry granted, 1 = refused)."
opened=$(cd c/MAX/VELGATE && "$velconf_bin" show GWAR23 | awk '$1 == "timesOpened" { print $2 }')
echo "GWAR23 opened $opened times in all;" \
     "Demo Caller played $(count c/MAX/VELGATE/GWAR23.lck 48) of 3 today."
echo "Drop file: $run/c/DOORS/DORINFO1.DEF"
