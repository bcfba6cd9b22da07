#!/bin/sh
# Configures and builds into build/ (the program lands at build/bin/dovazodo).
# DOVAZODO_JOBS=N limits the parallel jobs here and in the test scripts
# (default: one per core).
set -e
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j "${DOVAZODO_JOBS:-$(nproc)}"
