#!/bin/sh
# The README's ten-minute walk-through, every command line of it as written,
# typed into a real terminal (a tmux pane) on a scratch installation: the
# programs installed with `cmake --install` from the build tree (default
# build/) into a scratch prefix that stands for /usr, and a scratch HOME.
# The interactive programs get the keys the walk-through tells the sysop to
# press. Run by CI after the build.
#   check-walkthrough.sh [BUILD_DIR]
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
fail() { echo "check-walkthrough: $*" >&2; exit 1; }
command -v tmux >/dev/null || fail "tmux is needed"
[ -x "$build/bin/velgate" ] || fail "no programs in $build/bin: build first"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velgate-walkthrough-XXXXXX")
socket=velgate-walkthrough-$$
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP
root=$scratch/usr   # stands for /usr
home=$scratch/home
mkdir -p "$home"
cmake --install "$build" --prefix "$root" --strip >/dev/null

# The walk-through's command blocks: the code blocks of its numbered steps
# (indented 7 blanks under a step), one block per step, blank lines between.
awk '/^## Ten minutes/ { on = 1; next } /^## / { on = 0 }
     on && /^       / { print substr($0, 8); inblock = 1; next }
     on && inblock && !/^ *$/ { print ""; inblock = 0 }' "$repo/README.md" >"$scratch/blocks"
[ -s "$scratch/blocks" ] || fail "no command blocks in the README's walk-through"
grep -q '^velinstall$' "$scratch/blocks" || fail "the walk-through runs no velinstall"
grep -q '^velconf$' "$scratch/blocks" || fail "the walk-through runs no velconf"

# A newcomer's shell: bash with nothing of this environment but the terminal,
# the installed programs first on the PATH.
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$home" \
  "env -i HOME='$home' TERM=xterm-256color LANG=C.UTF-8 PATH='$root/bin:/usr/bin:/bin' bash --norc --noprofile"
tmux -L "$socket" set-option -g history-limit 10000 >/dev/null

pane() { tmux -L "$socket" capture-pane -p -J -S - | sed 's/[[:space:]]*$//'; }
screen() { tmux -L "$socket" capture-pane -p; }
wait_for() {  # a text on the screen, within $2 seconds
  n=0
  until screen | grep -qF -- "$1"; do
    n=$((n + 1))
    [ "$n" -lt "$(($2 * 5))" ] || { screen; fail "waited in vain for \"$1\""; }
    sleep 0.2
  done
}
keys() {  # keys, one at a time, as a person types them
  for k in "$@"; do
    sleep 0.3
    tmux -L "$socket" send-keys "$k"
  done
}
line() {  # one command line, as written; the installation's /usr is the scratch one
  text=$(printf '%s' "$1" | sed "s|/usr/|$root/|g")
  tmux -L "$socket" send-keys -l -- "$text"
  tmux -L "$socket" send-keys Enter
}
status_of_last() {  # the shell's status after what was typed, within $1 seconds
  marker=$(date +%s%N)
  line "echo walkthrough-mark-$marker \$?"
  n=0
  until pane | grep -q "^walkthrough-mark-$marker [0-9]*$"; do
    n=$((n + 1))
    [ "$n" -lt "$(($1 * 5))" ] || { pane | tail -n 30; fail "the shell did not come back"; }
    sleep 0.2
  done
  pane | sed -n "s/^walkthrough-mark-$marker \([0-9]*\)$/\1/p" | tail -n 1
}

block=1
while IFS= read -r command || [ -n "$command" ]; do
  if [ -z "$command" ]; then
    rc=$(status_of_last 30)
    echo "block $block: status $rc"
    [ "$rc" = 0 ] || { pane | tail -n 30; fail "block $block ended with status $rc"; }
    block=$((block + 1))
    continue
  fi
  echo "typed: $command"
  line "$command"
  case $command in
    velinstall)
      # Return at each of its screens, once the screen is there: the
      # introduction, the Velgate directory and its creation, each of the
      # other four questions and its confirmation, the two "Press Return".
      for screen_text in "Press Return To Continue" "where Velgate will be install" "Is it OK to create it" \
                         "where the Maximus files are located" "proper path for the Maximus" \
                         "Name of your BBS" "correct name for your BBS" \
                         "firstname of the Sysop" "correct sysop's firstname" \
                         "lastname of the Sysop" "correct sysop's lastname" \
                         "Creating Velgate.cfg" "Installation Completed"; do
        wait_for "$screen_text" 10
        keys Enter
      done
      ;;
    velconf)
      wait_for "Door Names" 10
      keys F2
      wait_for "Play Per Day" 10
      keys F10
      sleep 0.6
      keys F10
      ;;
  esac
done <"$scratch/blocks"
rc=$(status_of_last 30)
echo "last block: status $rc"

# What the walk-through says comes of it.
velgate_dir=$home/bbs/c/MAX/VELGATE
[ -f "$velgate_dir/velgate.cfg" ] || { pane | tail -n 30; fail "velinstall wrote no Velgate.cfg"; }
[ -f "$velgate_dir/velgate.doc" ] || fail "velinstall wrote no velgate.doc"
[ "$(readlink "$velgate_dir/velgate")" = "$root/bin/velgate" ] ||
  fail "the Velgate directory's velgate is no link to the installed one: $(ls -l "$velgate_dir")"
grep -q " door=GWAR23 caller=\"Demo Caller\" minutes=15 outcome=granted exit=0$" "$home/bbs/velgate.log" ||
  { cat "$home/bbs/velgate.log" 2>/dev/null; fail "the test entry was not granted"; }
[ -f "$home/bbs/c/DOORS/DORINFO1.DEF" ] || fail "no drop file"
# The door's line ends with its text; the typed command line ends with a quote.
# (Keys typed while the door runs may stand in front of it on the same line.)
pane | grep -q "Hello from GWAR23$" || { pane | tail -n 30; fail "the door's command did not run"; }
[ "$rc" = 0 ] || fail "the test entry ended with $rc"

# "Enter again and the entry is refused", with exit code 1.
line "VELGATE_LINE=none ~/bbs/velgate-door 1 0 1 1 GWAR23"
rc=$(status_of_last 30)
[ "$rc" = 1 ] || { pane | tail -n 40; cat "$home/bbs/velgate.log"; fail "the second entry ended with $rc, not 1"; }
grep -q " door=GWAR23 caller=\"Demo Caller\" again=.* outcome=refused exit=1$" "$home/bbs/velgate.log" ||
  { cat "$home/bbs/velgate.log"; fail "the second entry was not refused for the wait"; }
cat "$home/bbs/velgate.log"
echo "check-walkthrough: all good"
