#!/bin/sh
# Installs, on a Debian machine, every package the build, the tests and the
# demo need, and the extra packages named as arguments (the benchmarks ask
# for lnav). Installs only what is missing, so a second run is quick.
set -e
pkgs="cmake make g++ pkg-config libtermkey-dev libvterm-dev libgtest-dev libgmock-dev
libbenchmark-dev libarchive-dev libsqlite3-dev sqlite3 clang libclang-rt-14-dev binkd crashmail zip tmux
python3 procps strace mandoc man-db groff-base dpkg-dev $*"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq $missing
