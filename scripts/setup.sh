#!/bin/sh
# Installs on a Debian 12 machine whatever the builds and tests need and is missing.
# Quiet and quick when everything is already present.
set -e

NEED=""
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

for pkg in cmake make g++ gcc-multilib g++-multilib g++-mingw-w64-i686 binutils-mingw-w64-i686 \
           qemu-user nasm googletest libgtest-dev libbenchmark-dev libpng-dev ffmpeg \
           clang libclang-rt-14-dev valgrind wine wine32:i386 file groff-base clang-format; do
  have_pkg "$pkg" || NEED="$NEED $pkg"
done

[ -z "$NEED" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

echo "== setup: installing$NEED"
# The package tools' own output shows only when they fail.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "setup: $* failed" >&2; exit 1; }
}
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  run $SUDO dpkg --add-architecture i386
fi
run $SUDO apt-get update -qq
run $SUDO apt-get install -y -qq --no-install-recommends $NEED
