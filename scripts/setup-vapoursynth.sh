#!/bin/sh
# Builds a VapourSynth core and vspipe from the source tarball kept beside the repository, into a
# prefix of the build tree, for the plug-in's tests to load it into a real core. Nothing is
# downloaded: the tarball's checksum is checked first, and Debian's own packages supply the rest.
# Quiet unless a step fails; quick when the prefix is already built.
#   setup-vapoursynth.sh SOURCE_DIR PREFIX [JOBS]
# SOURCE_DIR holds vapoursynth-R65.tar.gz and its .sha256 file.
set -e

source_dir=$1
prefix=$2
jobs=${3:-$(nproc)}
[ -n "$source_dir" ] && [ -n "$prefix" ] || { echo "usage: setup-vapoursynth.sh SOURCE_DIR PREFIX [JOBS]" >&2; exit 2; }

release=vapoursynth-R65
tarball=$source_dir/$release.tar.gz
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
# The stamp is written last, so that a build stopped half-way is made again.
stamp=$prefix/.built-$release
[ -f "$stamp" ] && [ -x "$prefix/bin/vspipe" ] && exit 0

[ -f "$tarball" ] || {
  echo "setup-vapoursynth: $tarball not found (make takes its folder from VAPOURSYNTH_SOURCE=)" >&2
  exit 1
}
(cd "$source_dir" && sha256sum --quiet -c "$release.tar.gz.sha256") >/dev/null 2>&1 ||
  { echo "setup-vapoursynth: $tarball does not match $release.tar.gz.sha256" >&2; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "setup-vapoursynth: $* failed" >&2; exit 1; }
}

PACKAGES="autoconf automake libtool pkg-config cython3 python3-dev libzimg-dev make g++"
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
need=""
for pkg in $PACKAGES; do
  have_pkg "$pkg" || need="$need $pkg"
done
if [ -n "$need" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "== setup: installing$need"
  export DEBIAN_FRONTEND=noninteractive
  run $SUDO apt-get update -qq
  # Another installer may hold the package lock for a while: wait for it rather than fail.
  run $SUDO apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 $need
fi

echo "== setup: building $release into $prefix"
work=$(dirname "$prefix")/src
rm -rf "$work"
mkdir -p "$work"
tar xzf "$tarball" -C "$work"
cd "$work/$release"
# Debian's Python and Cython throughout, whatever python3 comes first on the PATH (a pyenv or a
# virtual environment would give the core's Python module another interpreter than the one vspipe
# embeds, and other headers).
export PYTHON=/usr/bin/python3
export PATH=/usr/bin:/bin:$PATH
run ./autogen.sh
run ./configure --prefix="$prefix" --with-cython=/usr/bin/cython3 --disable-static
run make -j"$jobs"
run make install
touch "$stamp"
