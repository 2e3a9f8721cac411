#!/usr/bin/env bash
# Packs the Windows executables of a cross build with README.md and LICENSE into one zip,
# inside a folder of the zip's name.
# Usage: pack-windows.sh BUILD_DIR ZIP
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
zip="$(mkdir -p "$(dirname "$2")" && cd "$(dirname "$2")" && pwd)/$(basename "$2")"
name="$(basename "$zip" .zip)"

entries=(corvane.exe corvane-sample.exe corvane-betti.exe corvane-suggest.exe corvane-topology.exe
  corvane-view.exe
  README.md LICENSE)
rm -rf "$build/dist" "$zip"
mkdir -p "$build/dist/$name"
cp "$build"/corvane{,-sample,-betti,-suggest,-topology,-view}.exe "$root/README.md" "$root/LICENSE" \
  "$build/dist/$name/"
(cd "$build/dist" && cmake -E tar cf "$zip" --format=zip "${entries[@]/#/$name/}")
echo "pack-windows: wrote $zip"
