#!/bin/sh
# Builds and runs every test.
set -e
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
scripts/build.sh
ctest --test-dir build --output-on-failure -j "${DOVAZODO_JOBS:-$(nproc)}"
