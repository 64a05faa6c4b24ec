#!/bin/sh
# Runs every test of every build: natively, under qemu-i386 and under Wine; then the native suite
# again in the sanitizer build, and each fuzz target briefly (the third argument: seconds per target,
# default 25).
set -e
build=$1
jobs=$2
fuzz_seconds=${3:-25}
status=0
for b in native i686 win32 win64; do
  echo "== tests of the $b build"
  ctest --test-dir "$build/$b" -j "$jobs" --output-on-failure || status=1
done
WINEPREFIX="$(cd "$build/win32" && pwd)/wineprefix" WINE64PREFIX="$(cd "$build/win64" && pwd)/wineprefix" \
  sh tests/tool/cross_build_compare.sh dist || status=1
sh scripts/check-reproducible.sh "$build" "$jobs" || status=1
sh tests/build/windows_zip_test.sh dist || status=1

# Any report ends the program with a failure: leaks at exit (LeakSanitizer), undefined behaviour
# (the build does not recover from it) and every address error.
echo "== tests of the sanitize build"
ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir "$build/sanitize" -j "$jobs" --output-on-failure || status=1

sh scripts/run-fuzz.sh "$build/fuzz" "$fuzz_seconds" || status=1
exit $status
