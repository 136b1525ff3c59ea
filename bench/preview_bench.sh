#!/usr/bin/env bash
# The preview's frames per second on the real zone at 1280 x 800, on Xvfb with Mesa's software
# renderer, on two cores (as CI's machine has) unless CORES names others:
#   bench/preview_bench.sh [BUILD_DIR]        default build/release
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
cores=${CORES:-0,1}
cmake --build "$build" --target preview_bench >/dev/null
threads=$(( $(tr -cd ',' <<<"$cores" | wc -c) + 1 ))
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
    env QT_QPA_PLATFORM=xcb LP_NUM_THREADS="$threads" \
    taskset -c "$cores" "$build/bin/preview_bench" --benchmark_min_time=2
