#!/bin/sh
# Installs the Debian packages the build needs; with --tests also what the
# tests run (node with the npm packages of the page and of its browser
# tests, chromium, clang for the fuzz targets, the reference reader of the
# simulator files, Python's venv and pip for the Python package).
# Safe to run again: it only calls apt-get when a package is missing, and
# npm ci only when a lock file is newer than its node_modules.
set -e
cd "$(dirname "$0")/.."
PACKAGES="g++ cmake make pkg-config libboost-regex-dev libxml2-dev python3-dev python3-numpy \
libgtest-dev libgmock-dev libbenchmark-dev libcairo2-dev libpng-dev nlohmann-json3-dev libcli11-dev zlib1g-dev fonts-wqy-microhei"
# msgfmt builds the message catalogues; the messages test runs xgettext.
PACKAGES="$PACKAGES gettext"
tests=false
[ "$1" = "--tests" ] && tests=true
if $tests; then
  PACKAGES="$PACKAGES clang libclang-rt-14-dev nodejs chromium python3-venv python3-pip python3-setuptools"
  # A test-time tool only: the tests compare the import of the simulator
  # fixtures with the reader of python3-opm-common; nothing shipped links it.
  PACKAGES="$PACKAGES python3-opm-common"
fi
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# npm comes with nodejs where that is the distributor's build.
$tests && ! command -v npm >/dev/null 2>&1 && missing="$missing npm"
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
fi
# The page's three.js and the browser tests' driver come from npm: with
# --tests always, otherwise only where npm is there already.
if $tests || command -v npm >/dev/null 2>&1; then
  dirs="web"
  $tests && dirs="web tests/browser"
  for dir in $dirs; do
    if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules" ]; then
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
      touch "$dir/node_modules"
    fi
  done
fi
