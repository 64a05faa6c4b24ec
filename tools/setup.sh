#!/bin/sh
# Installs on a Debian 12 machine whatever the builds and tests need and is missing.
# Quiet and quick when everything is already present.
set -e

NEED=""
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

for pkg in cmake make g++ gcc-multilib g++-multilib g++-mingw-w64-i686 binutils-mingw-w64-i686 \
           qemu-user nasm googletest libgtest-dev libbenchmark-dev libpng-dev ffmpeg \
           clang libclang-rt-14-dev valgrind wine wine32:i386 file; do
  have_pkg "$pkg" || NEED="$NEED $pkg"
done

[ -z "$NEED" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

echo "setup: installing$NEED" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends $NEED >/dev/null
