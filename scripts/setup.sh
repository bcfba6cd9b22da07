#!/bin/sh
# Installs the Debian packages the build and the tests need, and the npm
# packages of the page (web/) and of its browser tests (tests/browser/).
# Safe to run again: it only calls apt-get when a package is missing, and
# npm ci only when a lock file is newer than its node_modules.
set -e
cd "$(dirname "$0")/.."
PACKAGES="g++ cmake make pkg-config libboost-regex-dev libxml2-dev python3-dev python3-numpy python3-venv python3-pip python3-setuptools \
libgtest-dev libgmock-dev libbenchmark-dev libcairo2-dev libpng-dev clang libclang-rt-14-dev nlohmann-json3-dev libcli11-dev zlib1g-dev fonts-wqy-microhei \
nodejs chromium"
# msgfmt builds the message catalogues; the messages test runs xgettext.
PACKAGES="$PACKAGES gettext"
# A test-time tool only: the tests compare the import of the simulator
# fixtures with the reader of python3-opm-common; nothing shipped links it.
PACKAGES="$PACKAGES python3-opm-common"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# npm comes with nodejs where that is the distributor's build.
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
fi
for dir in web tests/browser; do
  if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$dir/node_modules"
  fi
done
