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
