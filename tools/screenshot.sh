#!/usr/bin/env bash
# Saves pictures of the window, made on Qt's offscreen platform (no display needed):
#   OUT_DIR/window.png           the window as it starts
#   OUT_DIR/about.png            the about box
#   OUT_DIR/window-exported.png  with ZONE.wld imported and exported to OBJ
#
# usage: tools/screenshot.sh [BUILD_DIR [OUT_DIR [ZONE.wld]]]
#   defaults: build/release, docs, examples/sample.wld
# Builds the screenshot program in BUILD_DIR first (nothing to do when it is up to date).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
out=${2:-$root/docs}
zone=${3:-$root/examples/sample.wld}

if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "screenshot: $build is not a build folder; configure it first (cmake --preset release)" >&2
    exit 1
fi
cmake --build "$build" --target veldmark-screenshot >/dev/null
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/bin/veldmark-screenshot" "$out" "$zone"
