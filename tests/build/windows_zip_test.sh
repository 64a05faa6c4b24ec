#!/bin/sh
# The archive for Windows users, read as a user's unpacker reads it: exactly the tool, the plug-in and
# the text, each equal to the file it was made from, and packed again from the same files it is the
# same archive byte for byte.
#   windows_zip_test.sh DIST
set -eu
dist=${1:?usage: windows_zip_test.sh DIST}
zip="$dist/veltrane-windows.zip"
again=$(mktemp -d)
trap 'rm -rf "$again"' EXIT INT TERM
/usr/bin/python3 - "$dist" <<'PY'
import sys, zipfile
dist = sys.argv[1]
expected = ["veltrane.exe", "Veltrane.auf", "veltrane-x64.exe", "README-Windows.txt"]
with zipfile.ZipFile(dist + "/veltrane-windows.zip") as archive:
    if archive.testzip() is not None:
        sys.exit("windows zip: a member fails its CRC")
    names = archive.namelist()
    if names != expected:
        sys.exit("windows zip: holds %s, expected %s" % (names, expected))
    for name in names:
        with open(dist + "/" + name, "rb") as f:
            if archive.read(name) != f.read():
                sys.exit("windows zip: %s differs from %s/%s" % (name, dist, name))
PY
for name in veltrane.exe Veltrane.auf veltrane-x64.exe README-Windows.txt; do cp "$dist/$name" "$again/$name"; done
sh scripts/make-windows-zip.sh "$again"
cmp "$zip" "$again/veltrane-windows.zip" || { echo "windows zip: packing the same files again gave other bytes" >&2; exit 1; }
echo "== windows zip: the tool, the plug-in and the text, made the same way every time"
