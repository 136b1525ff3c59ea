#!/usr/bin/env bash
# Renders a zone's GLB to a PNG with f3d under Xvfb, lit by a plain sky (docs/sky.png), from a
# point above the real zone's tree city, or from the camera given (glTF's y-up coordinates):
#   tools/render_zone.sh IN.glb OUT.png [POSITION FOCAL_POINT [WIDTH,HEIGHT]]
# docs/zone.png and docs/zone-objects.png are this picture of the real zone, without and with
# its objects; docs/orientation.png (its left half) is
#   tools/render_zone.sh zone.glb tavern.png -520,182,545 -548,158,560 640,420
# (f3d and xvfb are Debian packages).
set -euo pipefail
if [ $# -ne 2 ] && [ $# -ne 4 ] && [ $# -ne 5 ]; then
    echo "usage: tools/render_zone.sh IN.glb OUT.png [POSITION FOCAL_POINT [WIDTH,HEIGHT]]" >&2
    exit 2
fi
if ! command -v f3d >/dev/null 2>&1 || ! command -v xvfb-run >/dev/null 2>&1; then
    echo "render_zone: needs f3d and xvfb-run (apt-get install f3d xvfb)" >&2
    exit 1
fi
root=$(cd "$(dirname "$0")/.." && pwd)
input=$(realpath "$1")
output=$(realpath -m "$2")
position=${3:-900,350,1300}
focal=${4:-0,0,0}
size=${5:-960,560}
xvfb-run -a -s "-screen 0 1600x1000x24" f3d "$input" --output="$output" --resolution="$size" \
    --camera-position="$position" --camera-focal-point="$focal" --camera-view-up=0,1,0 \
    --hdri="$root/docs/sky.png" --fxaa --tone-mapping
