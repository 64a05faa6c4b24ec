#!/bin/sh
# `make tool` and `make install` on top of it, as a user who wants the Linux tool alone runs them: the
# tool and its manual page built with the native compiler, in a build folder of their own, without
# the test framework, the benchmarks or a cross toolchain, after a set-up that installs no package
# only the other builds need; and nothing installed but the program and its page.
#   make_tool_test.sh SOURCE BUILD
# BUILD is kept from run to run, so that the build is made anew only where the sources changed; the
# plan is judged for a build folder that does not exist yet.
set -eu
source=$(cd "${1:?usage: make_tool_test.sh SOURCE BUILD}" && pwd)
build=${2:?usage: make_tool_test.sh SOURCE BUILD}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# Run from a test within make, this make is not to join that one's jobs.
unset MAKEFLAGS MFLAGS MAKELEVEL || true
failures=0
fail() {
  echo "make tool: FAIL: $*" >&2
  failures=$((failures + 1))
}

make -C "$source" -n tool install BUILD="$work/fresh" DESTDIR="$work/root" PREFIX=/usr >"$work/plan" 2>&1 ||
  { cat "$work/plan" >&2; echo "make tool: FAIL: make knows no tool or install target" >&2; exit 1; }
grep -q 'setup.sh tool' "$work/plan" || fail "the plan runs no set-up of the tool's own: $(grep setup "$work/plan")"
if grep -E 'setup.sh *$|setup.sh *;|i686|win32|mingw|sanitize|fuzz|qemu|wine' "$work/plan"; then
  fail "the plan reaches beyond the native tool (above)"
fi

# What the tool's set-up would install, were none of it there.
packages=$(sh "$source/scripts/setup.sh" --list tool)
[ -n "$packages" ] || fail "the tool's set-up names no package"
for package in $packages; do
  case $package in
    *qemu* | *wine* | *mingw* | *multilib* | *gtest* | googletest | *benchmark* | clang* | libclang* | valgrind | nasm)
      fail "the tool's set-up installs $package" ;;
  esac
done

if ! make -C "$source" tool install BUILD="$build" DESTDIR="$work/root" PREFIX=/usr JOBS=2 >"$work/log" 2>&1; then
  cat "$work/log" >&2
  fail "make tool install failed"
else
  installed=$(cd "$work/root" && find . ! -type d | sort | tr '\n' ' ')
  [ "$installed" = "./usr/bin/veltrane ./usr/share/man/man1/veltrane.1 " ] || fail "installed: $installed"
  "$work/root/usr/bin/veltrane" --version >/dev/null || fail "the installed program does not run"
  # Only the tool's build folder was made, and it holds neither the tests nor the benchmarks.
  [ "$(ls "$build" | grep -v '^logs$' | tr '\n' ' ')" = "tool " ] || fail "build folders made: $(ls "$build")"
  grep -q '^BUILD_TESTING:BOOL=OFF' "$build/tool/CMakeCache.txt" || fail "the tool's build configures the tests"
  [ ! -d "$build/tool/googletest" ] || fail "the tool's build takes in the test framework"
  [ ! -d "$build/tool/bench" ] || fail "the tool's build makes the benchmarks"
fi

if [ "$failures" -ne 0 ]; then
  echo "make tool: $failures failure(s)" >&2
  exit 1
fi
echo "make tool: the tool and its manual page alone, built and installed"
