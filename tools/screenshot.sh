#!/usr/bin/env bash
# Saves pictures of the window:
#   OUT_DIR/window.png           the window as it starts
#   OUT_DIR/about.png            the about box
#   OUT_DIR/window-exported.png  with ZONE (.wld or .s3d) imported and exported to OBJ
#   OUT_DIR/preview.png          the preview of PREVIEW_ZONE, when that file is there, with the
#                                objects it places drawn from the models of OBJECT_MODELS (the
#                                zone's object archive or its WLD), when that file is there
#   OUT_DIR/character.png        a character of ../shared/corpus/characters.wld mid-walk
# The preview needs OpenGL, which Qt's offscreen platform may not have: with xvfb-run (package
# xvfb) the program runs on a virtual X display with Mesa's software renderer; without it, on
# the offscreen platform and without preview.png.
#
# usage: tools/screenshot.sh [BUILD_DIR [OUT_DIR [ZONE [PREVIEW_ZONE [OBJECT_MODELS]]]]]
#   defaults: build/release, docs, examples/sample.s3d, ../shared/corpus/zone.s3d,
#             ../shared/corpus/zone-objects.wld
# Builds the screenshot program in BUILD_DIR first (nothing to do when it is up to date).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
out=${2:-$root/docs}
zone=${3:-$root/examples/sample.s3d}
preview=${4:-$root/../shared/corpus/zone.s3d}
models=${5:-$root/../shared/corpus/zone-objects.wld}

if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "screenshot: $build is not a build folder; configure it first (cmake --preset release)" >&2
    exit 1
fi
cmake --build "$build" --target veldmark-screenshot >/dev/null
mkdir -p "$out"
program=("$build/bin/veldmark-screenshot" "$out" "$zone")
if command -v xvfb-run >/dev/null; then
    if [ -f "$preview" ]; then
        program+=("$preview")
        if [ -f "$models" ]; then
            # The corpus has the object archive's WLD without its bitmaps: beside a copy of it
            # go the zone archive's, which hold the pines' among them.
            work=$(mktemp -d)
            trap 'rm -rf "$work"' EXIT
            cp "$models" "$work/"
            cmake --build "$build" --target veldmark-cli >/dev/null
            "$build/bin/veldmark-cli" extract "$preview" --out-dir "$work" >/dev/null
            program+=("$work/$(basename "$models")")
        else
            echo "screenshot: $models is not there; the preview has no objects" >&2
        fi
    else
        echo "screenshot: $preview is not there; no preview.png" >&2
    fi
    characters=$root/../shared/corpus/characters.wld
    [ -f "$characters" ] || characters=
    xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb \
        VELDMARK_CHARACTERS="$characters" "${program[@]}"
else
    echo "screenshot: no xvfb-run, so no OpenGL for preview.png" >&2
    QT_QPA_PLATFORM=offscreen "${program[@]}"
fi
