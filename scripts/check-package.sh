#!/bin/sh
# Makes the Debian package, checks it with lintian, unpacks it into a scratch
# root and runs the programs from there: --version and --help, and one entry of
# the demo installation. Also installs the build with `cmake --install` into a
# scratch prefix and checks what landed there. Run by CI.
set -eu
cd "$(dirname "$0")/.."

cmake --preset package >/dev/null
cmake --build --preset package
rm -f build-package/velgate_*.deb
cpack --preset package
deb=$(ls build-package/velgate_*.deb)
echo "package: $deb"
dpkg-deb --info "$deb"

# lintian, every tag down to pedantic shown; an error or a warning fails the
# check. The overrides the package carries each give their reason.
lintian --pedantic --display-info --fail-on error,warning "$deb"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velgate-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
usr=$scratch/root/usr
fail() { echo "check-package: $*" >&2; exit 1; }

programs="velgate velrank velconf velhook velinstall"
# Stripped, without the compilers' notes, with full RELRO and bind-now.
built_right() {
  file -L "$1" | grep -q ", stripped" || fail "$1 is not stripped"
  ! readelf -S -W "$1" | grep -q " \.comment " || fail "$1 has a .comment section"
  readelf -l -W "$1" | grep -q "GNU_RELRO" || fail "$1 has no RELRO"
  readelf -d -W "$1" | grep -Eq "BIND_NOW|FLAGS.*NOW" || fail "$1 is not linked with bind-now"
}
for program in $programs; do
  built_right "$usr/bin/$program"
  "$usr/bin/$program" --version | grep -qx "$program (Velgate) [0-9.]*" || fail "$program --version"
  "$usr/bin/$program" --help | grep -q "^Usage: $program" || fail "$program --help"
  [ -f "$usr/share/man/man1/$program.1.gz" ] || fail "no man page $program.1"
done
"$usr/bin/velgate" --help | grep -q "^Usage: velgate NODE BAUD PORT USER DOORNAME" || fail "velgate --help"
[ -f "$usr/share/man/man5/velgate.5.gz" ] || fail "no man page velgate.5"
[ -x "$usr/libexec/velgate/velgate-comspec" ] || fail "no velgate-comspec"
[ -x "$usr/libexec/velgate/velgate-enter-door" ] || fail "no velgate-enter-door"

# One demo entry, from the unpacked package, its log going to a file.
out=$scratch/demo.txt
VELGATE_DEMO_DIR=$scratch/demo VELGATE_CONSOLE=stream VELGATE_LOG=$scratch/demo.log \
  "$usr/share/velgate/demo/run-demo.sh" >"$out" 2>&1 || { cat "$out"; fail "the demo failed"; }
cat "$out"
grep -q "velgate ended with exit code 0" "$out" || fail "the demo entry was not granted"
grep -q "Global War 2.3 would start here now, for Demo Caller" "$out" || fail "the demo door did not run"
grep -q " door=GWAR23 caller=\"Demo Caller\" minutes=15 outcome=granted exit=0$" "$scratch/demo.log" ||
  fail "no log line for the demo entry"
[ -f "$scratch/demo/c/DOORS/DORINFO1.DEF" ] || fail "no drop file"

# cmake --install puts the same files under any prefix.
cmake --install build-package --prefix "$scratch/prefix" >/dev/null
for f in bin/velgate bin/velrank bin/velconf bin/velhook bin/velinstall share/man/man1/velgate.1.gz share/man/man5/velgate.5.gz \
         libexec/velgate/velgate-comspec share/velgate/demo/run-demo.sh share/doc/velgate/README.md; do
  [ -e "$scratch/prefix/$f" ] || fail "cmake --install left out $f"
done
for program in $programs; do built_right "$scratch/prefix/bin/$program"; done
[ -f "$usr/share/lintian/overrides/velgate" ] || fail "no lintian overrides"
[ -f "$usr/share/doc/velgate/velgate.doc" ] || fail "no velgate.doc"
echo "check-package: all good"
