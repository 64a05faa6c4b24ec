#!/bin/sh
# Packs the Windows files of dist/ into dist/veltrane-windows.zip: the tool, the plug-in and a short
# text for Windows users. The archive holds fixed times, modes and order, so that the same files
# always give the same archive.
# Usage: make-windows-zip.sh DIST
set -e
dist=$1
/usr/bin/python3 - "$dist" <<'PY'
import sys, zipfile
dist = sys.argv[1]
members = [("veltrane.exe", "veltrane.exe"), ("Veltrane.auf", "Veltrane.auf"),
           ("veltrane-x64.exe", "veltrane-x64.exe"), ("README-Windows.txt", "README-Windows.txt")]
with zipfile.ZipFile(dist + "/veltrane-windows.zip", "w", zipfile.ZIP_DEFLATED) as archive:
    for name, source in members:
        entry = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
        entry.external_attr = 0o644 << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(dist + "/" + source, "rb") as f:
            archive.writestr(entry, f.read(), compresslevel=9)
PY
