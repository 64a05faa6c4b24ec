#!/bin/sh
# Builds the shipped Windows files a second time, in folders of their own, and checks that they come
# out byte for byte as the first builds made them: one commit, one Veltrane.auf, one veltrane.exe and
# one veltrane-x64.exe, so that a user can check a download against a build.
# Usage: check-reproducible.sh BUILD JOBS
set -e
build=$1
jobs=$2
status=0
again() {  # build, toolchain, targets, then the files to compare
  name=$1 toolchain=$2 targets=$3
  shift 3
  cmake -S . -B "$build/$name-again" -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >"$build/logs/reproducible-configure-$name.log" 2>&1
  # shellcheck disable=SC2086
  cmake --build "$build/$name-again" -j "$jobs" --target $targets >"$build/logs/reproducible-build-$name.log" 2>&1
  for file; do
    if cmp -s "$build/$name/$file" "$build/$name-again/$file"; then
      echo "== reproducible: $name/$file"
    else
      echo "reproducible: $name/$file differs between two builds of the same tree" >&2
      status=1
    fi
  done
}
again win32 toolchain-i686-mingw.cmake "veltrane_auf veltrane" plugin/Veltrane.auf tool/veltrane.exe
again win64 toolchain-x86_64-mingw.cmake "veltrane" tool/veltrane.exe
exit $status
