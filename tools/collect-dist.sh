#!/bin/sh
# Copies what ships from the three builds into the dist folder.
set -e
build=$1
dist=$2
mkdir -p "$dist"
copy() { [ -f "$1" ] && cp "$1" "$dist/$2"; }
copy "$build/win32/plugin/Veltrane.auf" Veltrane.auf || true
copy "$build/native/tool/veltrane" veltrane || true
copy "$build/i686/tool/veltrane" veltrane-i686 || true
copy "$build/win32/tool/veltrane.exe" veltrane.exe || true
