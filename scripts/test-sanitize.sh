#!/bin/sh
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs them. A sanitizer report fails the test that made it
# (undefined behaviour aborts: -fno-sanitize-recover).
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh --tests
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOVAZODO_SANITIZE=ON -DDOVAZODO_BENCH=OFF >/dev/null
cmake --build build-asan -j "${DOVAZODO_JOBS:-$(nproc)}"

# Leak suppressions: the test folders' own (tests/*/lsan-*.supp; the
# calculator's interpreter, which is never finalised) and the suite-wide ones
# of scripts/lsan.supp (fontconfig's process-wide caches), in one file.
for f in tests/*/lsan-*.supp scripts/lsan.supp; do [ -f "$f" ] && cat "$f"; done > build-asan/lsan.supp
export LSAN_OPTIONS="suppressions=$root/build-asan/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir build-asan --output-on-failure -j "${DOVAZODO_JOBS:-$(nproc)}"
