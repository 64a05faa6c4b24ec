#!/bin/sh
# Builds the shipped Windows files a second time, in a folder of their own, and checks that they come
# out byte for byte as the first build made them: one commit, one Veltrane.auf and one veltrane.exe,
# so that a user can check a download against a build.
# Usage: check-reproducible.sh BUILD JOBS
set -e
build=$1
jobs=$2
again="$build/win32-again"
cmake -S . -B "$again" -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/toolchain-i686-mingw.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >"$build/logs/reproducible-configure.log" 2>&1
cmake --build "$again" -j "$jobs" --target veltrane_auf veltrane >"$build/logs/reproducible-build.log" 2>&1
status=0
for file in plugin/Veltrane.auf tool/veltrane.exe; do
  if cmp -s "$build/win32/$file" "$again/$file"; then
    echo "== reproducible: $file"
  else
    echo "reproducible: $file differs between two builds of the same tree" >&2
    status=1
  fi
done
exit $status
