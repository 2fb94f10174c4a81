#!/bin/sh
# Installs what Velgate needs to build, test and package, on Debian or Ubuntu.
set -eu
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  cmake g++ make pkg-config libgtest-dev libgmock-dev libncurses-dev ncurses-term tmux procps \
  dpkg-dev file lintian groff-base
