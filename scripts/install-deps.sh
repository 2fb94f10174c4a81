#!/bin/sh
# Installs what Velgate needs to build, test and package, on Debian or Ubuntu.
# The groups are listed, with what each package is for, in
# docs/development.md ("Prerequisites"); keep the two in step.
set -eu
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

# The build.
build="cmake g++ make pkg-config libncurses-dev"
# The tests: GoogleTest, terminfo entries and tmux for the real-terminal tests,
# procps (ps) for the terminal tests that watch a child process, groff-base for the man
# page check.
tests="libgtest-dev libgmock-dev ncurses-term tmux procps groff-base"
# The fuzz targets: clang and its runtime libraries (libFuzzer).
fuzz="clang libclang-rt-dev"
# CI's package check: dpkg-dev (dpkg-shlibdeps, for the package's
# dependencies), file and lintian.
package="dpkg-dev file lintian"
# The two-machine test: a GlusterFS volume in a network namespace of its own
# (root only; the test is skipped without them, and fails under CI=true, as .ci/run
# sets it). Nothing is started here.
gluster="glusterfs-server glusterfs-client iproute2"

$SUDO apt-get update
# shellcheck disable=SC2086
$SUDO apt-get install -y --no-install-recommends $build $tests $fuzz $package
# shellcheck disable=SC2086
$SUDO apt-get install -y --no-install-recommends $gluster
