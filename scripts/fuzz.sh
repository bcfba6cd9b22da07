#!/bin/sh
# Builds the libFuzzer targets (clang, ASan + UBSan) into build-fuzz/ and runs
# each for SECONDS (default 60), starting from its seed corpus in
# fuzz/corpus/<target>/. Any crash, leak, timeout or sanitizer report fails
# the run (exit status 1); the input that caused it is kept in
# build-fuzz/artifacts/ and the fuzzer's output in build-fuzz/logs/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      e.g. scripts/fuzz.sh 600 pair_value
#
# FUZZ_JOBS=N runs N targets at a time (default 1). The corpus a run grows is
# kept in build-fuzz/corpus/<target>/ and reused by the next run.
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets="$*"
[ -n "$targets" ] || targets="pair_value colormap_text command_playback init_file recurrent_file ecl_case grdecl test_profile python_rewrite calculator_kept_arrays"
jobs=${FUZZ_JOBS:-1}

scripts/setup.sh --tests
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DDOVAZODO_FUZZ=ON -DDOVAZODO_TESTS=OFF -DDOVAZODO_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "${BUILD_JOBS:-2}" --target fuzz command_playback_dict >/dev/null

out="$root/build-fuzz"
mkdir -p "$out/corpus" "$out/artifacts" "$out/logs"
# Sanitizer reports end the run; the fuzzer's own leak check stays on.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  target=$1
  corpus="$out/corpus/$target"
  mkdir -p "$corpus"
  dict=""
  case $target in
    # Every playback input creates viewers, and the per-viewer tables keep an
    # entry for each; the fuzzer would take that growth for a leak and check
    # after every input (four times slower). Leaks are still reported: the
    # sanitizer's check at exit fails the run.
    command_playback) dict="-dict=$out/command_playback.dict -detect_leaks=0" ;;
    init_file|recurrent_file) dict="-dict=$root/fuzz/dict/torv.dict" ;;
  esac
  # The playback target works in its own folder, so every path is absolute.
  # shellcheck disable=SC2086
  "$out/bin/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$target-" $dict "$corpus" "$root/fuzz/corpus/$target" \
    >"$out/logs/$target.log" 2>&1
}

report() {
  target=$1
  status=$2
  log="$out/logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz_$target: ok, ${runs:-?} executions in ${seconds} s (${speed:-?}/s)"
  else
    echo "fuzz_$target: FAILED (exit $status) after ${runs:-?} executions; see $log"
    grep -m 3 -E "ERROR: |SUMMARY: |property check failed|runtime error" "$log" || true
    ls "$out/artifacts/$target-"* 2>/dev/null || true
  fi
}

failed=0
set -- $targets
while [ $# -gt 0 ]; do
  running=""
  n=0
  while [ $# -gt 0 ] && [ "$n" -lt "$jobs" ]; do
    run_one "$1" &
    running="$running $1:$!"
    n=$((n + 1))
    shift
  done
  for entry in $running; do
    status=0
    wait "${entry#*:}" || status=$?
    report "${entry%%:*}" "$status"
    [ "$status" -eq 0 ] || failed=1
  done
done
exit $failed
