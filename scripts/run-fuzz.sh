#!/bin/sh
# Runs every libFuzzer target of a fuzz build for SECONDS seconds each: from the committed seed corpus
# and regression cases, plus what earlier runs of this build added (FUZZ_BUILD/runs/<target>/corpus).
# With JOBS above 1 each target runs that many processes at once.
#
# A crash, a sanitizer report or a failed check ends the run with a failure; the input that caused it
# is left as FUZZ_BUILD/runs/<target>/crash-* (or leak-*, timeout-*), ready to be committed under
# tests/fuzz/regressions/<target>/ once fixed.
set -e
build=$1
seconds=$2
jobs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
# The targets the fuzz build made, as its tests/fuzz/CMakeLists.txt lists them.
for target in $(cat "$build/tests/fuzz/fuzz_targets.txt"); do
  run="$build/runs/$target"
  mkdir -p "$run/corpus"
  set -- "$run/corpus" "$root/tests/fuzz/corpus/$target"
  [ -d "$root/tests/fuzz/regressions/$target" ] && set -- "$@" "$root/tests/fuzz/regressions/$target"
  fork=""
  [ "$jobs" -gt 1 ] && fork="-fork=$jobs"
  echo "== fuzzing $target for $seconds s (log: $run/log)"
  if ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}" UBSAN_OPTIONS="print_stacktrace=1" \
     "$build/tests/fuzz/${target}_fuzzer" $fork -max_total_time="$seconds" -max_len=8192 -timeout=10 \
     -dict="$root/tests/fuzz/y4m.dict" -artifact_prefix="$run/" -print_final_stats=1 "$@" >"$run/log" 2>&1; then
    grep -E '^#[0-9]+' "$run/log" | tail -n 1
  else
    status=1
    tail -n 40 "$run/log"
    echo "== $target: finding kept in $run/" >&2
  fi
done
exit $status
