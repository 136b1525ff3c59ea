#!/usr/bin/env bash
# Renders a zone's GLB to a PNG with f3d under Xvfb, lit by a plain sky (docs/sky.png), from a
# point above the real zone's tree city:
#   tools/render_zone.sh IN.glb OUT.png
# docs/zone.png is this picture of the real zone (f3d and xvfb are Debian packages).
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: tools/render_zone.sh IN.glb OUT.png" >&2
    exit 2
fi
if ! command -v f3d >/dev/null 2>&1 || ! command -v xvfb-run >/dev/null 2>&1; then
    echo "render_zone: needs f3d and xvfb-run (apt-get install f3d xvfb)" >&2
    exit 1
fi
root=$(cd "$(dirname "$0")/.." && pwd)
input=$(realpath "$1")
output=$(realpath -m "$2")
xvfb-run -a -s "-screen 0 1600x1000x24" f3d "$input" --output="$output" --resolution=960,560 \
    --camera-position=900,350,1300 --camera-focal-point=0,0,0 --camera-view-up=0,1,0 \
    --hdri="$root/docs/sky.png" --fxaa --tone-mapping
