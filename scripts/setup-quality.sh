#!/bin/sh
# Installs what the quality bench (make quality) needs beyond the main set-up: real footage, the
# sample videos that Debian ships with OpenCV's documentation. Quiet when it is already there.
set -e

have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
have_pkg opencv-doc && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

echo "== setup: installing opencv-doc (sample videos for the quality bench)"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "setup-quality: $* failed" >&2; exit 1; }
}
run $SUDO apt-get update -qq
run $SUDO apt-get install -y -qq --no-install-recommends opencv-doc
