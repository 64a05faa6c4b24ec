#!/bin/sh
# Installs on a Debian 12 machine whatever the builds and tests need and is missing.
# Quiet and quick when everything is already present.
#   setup.sh [tool] [--list]
# With "tool", only what the Linux tool and its manual page need (make tool, make install): the
# native compiler, CMake and FFmpeg's development libraries (the tool reads and writes video files
# through them), none of the cross toolchains, emulators or test tools of the other builds.
# --list names the packages of the set and installs nothing.
set -e

set_name=all
list=false
# FFmpeg's libraries, through which the native tool reads and writes video files.
MEDIA_PACKAGES="libavformat-dev libavcodec-dev libavutil-dev libswscale-dev"
for argument; do
  case $argument in
    tool) set_name=tool ;;
    --list) list=true ;;
    *) echo "usage: setup.sh [tool] [--list]" >&2; exit 2 ;;
  esac
done

if [ "$set_name" = tool ]; then
  PACKAGES="cmake make g++ pkg-config $MEDIA_PACKAGES"
else
  PACKAGES="cmake make g++ gcc-multilib g++-multilib g++-mingw-w64-i686 binutils-mingw-w64-i686 \
            g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 \
            qemu-user nasm googletest libgtest-dev libbenchmark-dev libpng-dev ffmpeg \
            clang libclang-rt-14-dev valgrind jq time wine wine32:i386 file groff-base clang-format \
            pkg-config $MEDIA_PACKAGES"
fi
if $list; then
  echo $PACKAGES
  exit 0
fi

NEED=""
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in $PACKAGES; do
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
# Wine's 32-bit half comes from Debian's i386 packages.
case $NEED in
  *:i386*)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      run $SUDO dpkg --add-architecture i386
    fi ;;
esac
run $SUDO apt-get update -qq
run $SUDO apt-get install -y -qq --no-install-recommends $NEED
