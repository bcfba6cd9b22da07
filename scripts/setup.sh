#!/bin/sh
# Installs the Debian packages the build and the tests need. Safe to run again:
# it only calls apt-get when a package is missing.
set -e
PACKAGES="g++ cmake make pkg-config libboost-regex-dev libxml2-dev python3-dev python3-numpy \
libgtest-dev libgmock-dev libbenchmark-dev libcairo2-dev clang libclang-rt-14-dev nlohmann-json3-dev libcli11-dev fonts-wqy-microhei"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
fi
