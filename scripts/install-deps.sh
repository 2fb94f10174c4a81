#!/bin/sh
# Installs what Velgate needs to build, test and package, on Debian or Ubuntu
# (clang and its runtime libraries, libFuzzer among them, for the fuzz targets).
set -eu
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  cmake g++ make pkg-config libgtest-dev libgmock-dev libncurses-dev ncurses-term tmux procps \
  clang libclang-rt-dev dpkg-dev file lintian groff-base
# The two-machine test: a GlusterFS volume in a network namespace of its own
# (root only; the test is skipped without them, and fails under CI=true, as .ci/run
# sets it). Nothing is started here.
$SUDO apt-get install -y --no-install-recommends glusterfs-server glusterfs-client iproute2
