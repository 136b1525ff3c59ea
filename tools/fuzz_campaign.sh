#!/usr/bin/env bash
# Fuzzes every target for SECONDS each (default 1800: 30 CPU-minutes), JOBS at a time (default:
# the machine's cores), with the sanitizers of the fuzz preset. The corpora grow in
# build/fuzz/fuzz/corpus/TARGET, findings land in build/fuzz/fuzz/findings, and each target's
# log in build/fuzz/fuzz/logs. Minimise a finding with `TARGET -minimize_crash=1 FILE` and keep
# it in fuzz/regressions/TARGET/, which CTest replays.
#
#   tools/fuzz_campaign.sh [SECONDS [JOBS]]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-1800}
jobs=${2:-$(nproc)}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

bin=build/fuzz/bin
dir=build/fuzz/fuzz
mkdir -p "$dir/logs" "$dir/findings"
targets=$(cd "$bin" && ls fuzz_file fuzz_data??)

run() {
    local target=$1 seconds=$2 dir=$3 bin=$4 max_len=16384
    [ "$target" = fuzz_file ] && max_len=131072
    mkdir -p "$dir/corpus/$target"
    /usr/bin/time -f '%U %S' -o "$dir/logs/$target.cpu" "$bin/$target" \
        -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -malloc_limit_mb=300 \
        -dict=fuzz/wld.dict -print_final_stats=1 -artifact_prefix="$dir/findings/$target-" \
        "$dir/corpus/$target" "$dir/seeds/$target" $(ls -d "fuzz/regressions/$target" 2>/dev/null) \
        >"$dir/logs/$target.log" 2>&1 || true
    local cpu runs
    cpu=$(tail -1 "$dir/logs/$target.cpu" | awk '{printf "%.1f", ($1 + $2) / 60}')
    runs=$(grep -E '^stat::number_of_executed_units' "$dir/logs/$target.log" | awk '{print $2}')
    echo "$target: ${runs:-?} runs in ${cpu:-?} CPU-minutes"
}
export -f run
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c "run {} $seconds $dir $bin"

if compgen -G "$dir/findings/*" >/dev/null; then
    echo "findings:"
    ls "$dir/findings"
    exit 1
fi
echo "no findings"
