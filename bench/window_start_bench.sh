#!/usr/bin/env bash
# The window's launch to its first frame, the real zone with its objects against the sample
# zone, on a 1600 x 1000 Xvfb screen with a window manager (tools/desktop_run.sh) and Mesa's
# software renderer, on two cores:
#   bench/window_start_bench.sh [BUILD_DIR [RUNS]]        default build/release, 9 pairs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
cmake --build "$build" --target window_start_bench >/dev/null
exec "$root/tools/desktop_run.sh" 1600x1000 \
    env QT_QPA_PLATFORM=xcb "$build/bin/window_start_bench" "${2:-9}"
