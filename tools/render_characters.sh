#!/usr/bin/env bash
# Renders characters of a character file with f3d under Xvfb, in a row, facing the camera: at
# rest, or at a moment of an animation (veldmark-pose poses them; f3d cannot show a moment):
#   tools/render_characters.sh BUILD IN.wld OUT.png CODE SECONDS MODEL...   (CODE "-": at rest)
# docs/characters-rest.png and docs/characters-walk.png are
#   tools/render_characters.sh build/release characters.wld docs/characters-rest.png - 0 \
#       BRM FEM ORC GOL UNI TRE
#   tools/render_characters.sh build/release characters.wld docs/characters-walk.png L01 0.4 \
#       ORC GOL UNI TRE
# (f3d and xvfb are Debian packages).
set -euo pipefail
if [ $# -lt 6 ]; then
    echo "usage: tools/render_characters.sh BUILD IN.wld OUT.png CODE SECONDS MODEL..." >&2
    exit 2
fi
if ! command -v f3d >/dev/null 2>&1 || ! command -v xvfb-run >/dev/null 2>&1; then
    echo "render_characters: needs f3d and xvfb-run (apt-get install f3d xvfb)" >&2
    exit 1
fi
build=$(realpath "$1")
input=$(realpath "$2")
output=$(realpath -m "$3")
code=$4
seconds=$5
shift 5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/veldmark-pose" "$input" "$work/posed.glb" "$code" "$seconds" "$@"
# The row runs along -z (the file's +y), 12 apart; the camera looks at its middle from +x.
middle=$(( (1 - $#) * 6 ))
distance=$(( 16 + 6 * $# ))
xvfb-run -a -s "-screen 0 1600x1000x24" f3d "$work/posed.glb" --output="$output" \
    --resolution=$(( 240 * $# )),420 --camera-position="$distance,1.5,$middle" \
    --camera-focal-point="0,1.5,$middle" --camera-view-up=0,1,0 \
    --bg-color=0.18,0.2,0.24 --grid --ssao --fxaa --tone-mapping
