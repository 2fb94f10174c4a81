#!/bin/sh
# The README's quick start as a newcomer meets it: a fresh clone of HEAD in a
# temporary directory, and the README's set-up commands typed, as written there,
# into a real terminal (a tmux pane). The demo command runs four times: three
# entries granted with the counts growing, the fourth refused. Then its
# --velconf form must open the door editor. Run by CI.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "check-quickstart: $*" >&2; exit 1; }
command -v tmux >/dev/null || fail "tmux is needed"

# The commands as the README shows them: the indented lines of its quick start
# that run the demo.
readme_commands=$(awk '/^#+ Quick start/ { on = 1; next } /^#/ { on = 0 } on && /^    [^ ]/' "$repo/README.md")
demo=$(printf '%s\n' "$readme_commands" | grep 'contrib/demo/run-demo.sh$' | head -n 1 | sed 's/^ *//')
velconf=$(printf '%s\n' "$readme_commands" | grep 'contrib/demo/run-demo.sh --velconf$' | head -n 1 | sed 's/^ *//')
[ -n "$demo" ] || fail "no demo command in the README's quick start"
[ -n "$velconf" ] || fail "no --velconf command in the README's quick start"
echo "demo command:    $demo"
echo "velconf command: $velconf"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velgate-quickstart-XXXXXX")
socket=velgate-quickstart-$$
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP
git clone --quiet "$repo" "$scratch/velgate"

# A login shell's terminal: 80x25, in the fresh clone. Each command's output
# also goes to a file, so the whole of it can be read after the screen moved on.
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$scratch/velgate" "sh"
tmux -L "$socket" set-option -g history-limit 10000 >/dev/null

# Types a command line, as typed, then waits for the shell to come back (a
# marker echoed after it) within $2 seconds. Leaves the pane's history in $3.
type_command() {
  marker="quickstart-done-$(date +%s%N)"
  tmux -L "$socket" send-keys -l "$1; echo $marker \$?"
  tmux -L "$socket" send-keys Enter
  waited=0
  while :; do
    tmux -L "$socket" capture-pane -p -J -S - | sed 's/[[:space:]]*$//' >"$3"
    if grep -q "^$marker [0-9]*$" "$3"; then break; fi
    waited=$((waited + 1))
    [ "$waited" -lt "$(($2 * 2))" ] || { cat "$3"; fail "'$1' did not end within $2 seconds"; }
    sleep 0.5
  done
  status=$(grep "^$marker [0-9]*$" "$3" | tail -n 1 | cut -d' ' -f2)
  tmux -L "$socket" send-keys "clear" Enter
  tmux -L "$socket" clear-history
  sleep 0.3
}

# The first run installs the packages and builds the programs: a whole build.
for entry in 1 2 3 4; do
  out=$scratch/entry$entry.txt
  type_command "$demo" 1800 "$out"
  echo "--- entry $entry (shell status $status)"
  grep -E "velgate ended|opened|Drop file" "$out" || true
  if [ "$entry" -le 3 ]; then
    grep -q "velgate ended with exit code 0 " "$out" || { cat "$out"; fail "entry $entry was not granted"; }
    grep -q "Demo Caller played $entry of 3 today" "$out" || { cat "$out"; fail "entry $entry: the count is not $entry"; }
    grep -q "GWAR23 opened [0-9]* times in all" "$out" || fail "entry $entry: no door count"
  else
    grep -q "velgate ended with exit code 1 " "$out" || { cat "$out"; fail "the fourth entry was not refused"; }
    grep -q "Demo Caller played 3 of 3 today" "$out" || { cat "$out"; fail "the refused entry changed the count"; }
  fi
  opened=$(sed -n 's/.*GWAR23 opened \([0-9]*\) times in all.*/\1/p' "$out" | tail -n 1)
  if [ "$entry" -gt 1 ]; then
    if [ "$entry" -le 3 ]; then
      [ "$opened" -eq $((last_opened + 1)) ] || fail "entry $entry: the door count went from $last_opened to $opened"
    else
      [ "$opened" -eq "$last_opened" ] || fail "the refused entry changed the door count"
    fi
  fi
  last_opened=$opened
done

# velconf in the same terminal: its door list of the demo door database.
tmux -L "$socket" send-keys -l "$velconf; echo velconf-ended \$?"
tmux -L "$socket" send-keys Enter
waited=0
until tmux -L "$socket" capture-pane -p | grep -qi "gwar23"; do
  waited=$((waited + 1))
  [ "$waited" -lt 240 ] || { tmux -L "$socket" capture-pane -p; fail "velconf did not show the demo door"; }
  sleep 0.5
done
screen=$scratch/velconf.txt
tmux -L "$socket" capture-pane -p >"$screen"
cat "$screen"
# F10 leaves, keeping the database as it is.
tries=0
until tmux -L "$socket" capture-pane -p -S - | grep -q "^velconf-ended 0$"; do
  tries=$((tries + 1))
  [ "$tries" -lt 40 ] || { tmux -L "$socket" capture-pane -p; fail "velconf did not end"; }
  tmux -L "$socket" send-keys F10
  sleep 0.5
done
echo "check-quickstart: all good"
