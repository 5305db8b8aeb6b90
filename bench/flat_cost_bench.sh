#!/usr/bin/env bash
# The cost of a drag per moved variable, in process, from a thousand to a million variables:
# the shared chains (bench_lib.sh) of N formulas (N + 1 variables) read through the library,
# pre-solved ("new x0.v") and dragged by the typed path (bench/api_drag beside the program,
# made by the bench build), every variable moving on each drag. The drags per size are chosen
# so that each size moves some ten million variables in all; a size's figure is the median
# drag's time divided by the variables it moved, the least of FLAT_REPEATS (default 3) runs.
# Each figure is shown against the smallest size's. Target: at most 1.3x at every size.
#
# Usage: flat_cost_bench.sh path/to/zenkor
# FLAT_SIZES (default "1000 10000 100000 1000000") sets the chains' lengths. The exit code is
# nonzero only when a drag failed or moved fewer variables than the chain has.
set -uo pipefail

program=${1:?usage: flat_cost_bench.sh path/to/zenkor}
driver="$(cd "$(dirname "$program")" && pwd)/bench/api_drag"
if [ ! -x "$driver" ]; then
    echo "flat_cost_bench.sh: no bench/api_drag next to $program (the bench build makes it); nothing measured"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
read -r -a sizes <<< "${FLAT_SIZES:-1000 10000 100000 1000000}"
repeats=${FLAT_REPEATS:-3}
status=0

echo "flat cost: ns per moved variable of a drag in process (typed path), chains of N formulas"
printf "%-10s %7s %10s %12s %10s\n" N drags moved "ns per var" "vs first"
first=""
for n in "${sizes[@]}"; do
    shared_model chain "$n" > "$work/chain.zk"
    drags=$(( 10000000 / n ))
    [ "$drags" -lt 5 ] && drags=5
    [ "$drags" -gt 2000 ] && drags=2000
    shared_drags chain "$drags" > "$work/drags.zk"
    best=""
    moved=0
    for ((run = 0; run < repeats; run++)); do
        if ! "$driver" "$work/chain.zk" "$work/drags.zk" "$work/out.tr" > "$work/line" 2> "$work/err"; then
            echo "  N = $n: the typed path failed: $(tail -n 1 "$work/err")"
            status=1
            continue 2
        fi
        # "api drags D median_us M ... moved_median V moved_min W ..."
        read -r median moved < <(awk '{ for (i = 1; i < NF; i++) { if ($i == "median_us") m = $(i + 1)
            if ($i == "moved_min") v = $(i + 1) } print m, v }' "$work/line")
        ns=$(awk -v m="$median" -v v="$moved" 'BEGIN { printf "%.1f", (v > 0 ? 1000 * m / v : 0) }')
        if [ -z "$best" ] || awk -v a="$ns" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ns; fi
    done
    if [ "$moved" -le "$n" ]; then
        echo "  N = $n: a drag moved only $moved of the $((n + 1)) variables"
        status=1
    fi
    [ -z "$first" ] && first=$best
    printf "%-10s %7s %10s %12s %9sx\n" "$n" "$drags" "$moved" "$best" \
        "$(awk -v a="$best" -v b="$first" 'BEGIN { printf "%.2f", a / b }')"
done
echo "  (the least over $repeats runs of the median drag's time over the variables it moved;"
echo "   target: at most 1.3x the first size's at every size)"
exit "$status"
