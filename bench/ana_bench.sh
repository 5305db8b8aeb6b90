#!/usr/bin/env bash
# Time of the analysis "ana" on two grids of about 2,000 and 20,000 formulas: the points of a
# W x W grid, each joined to its right and its upper neighbour by a spacing equation
# "q.v - p.v = 1", analysed from the formulas at two opposite corners (the first and the last
# formula). An analysis is timed as the difference between a run that reads the model and
# analyses it K times and a run that only reads it, divided by K; each run is the best of seven.
# Prints both times, the sizes of the two clusters and the ratio of the times.
# Usage: ana_bench.sh path/to/zenkor
set -euo pipefail

program=${1:?usage: ana_bench.sh path/to/zenkor}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# grid W K: the model of the W x W grid followed by K "ana" lines.
grid() {
    awk -v w="$1" -v k="$2" 'BEGIN {
        n = 0;
        for (j = 0; j < w; j++)
            for (i = 0; i < w; i++) {
                if (i < w - 1) { printf "add 1 g%d_%d.v -1 g%d_%d.v = 1\n", i + 1, j, i, j; n++ }
                if (j < w - 1) { printf "add 1 g%d_%d.v -1 g%d_%d.v = 1\n", i, j + 1, i, j; n++ }
            }
        for (r = 0; r < k; r++) printf "ana 1 %d\n", n;
    }'
}

# Best wall time of seven runs on the file, in microseconds.
best_us() {
    local best=-1 start end took
    for _ in 1 2 3 4 5 6 7; do
        start=$(date +%s%N)
        "$program" < "$1" > /dev/null 2>&1
        end=$(date +%s%N)
        took=$(( (end - start) / 1000 ))
        if [ "$best" -lt 0 ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    echo "$best"
}

declare -A per_ana
for size in 32:200 100:20; do
    w=${size%%:*}
    k=${size##*:}
    n=$(( 2 * w * (w - 1) ))
    grid "$w" 0 > "$work/read.zk"
    grid "$w" "$k" > "$work/ana.zk"
    grid "$w" 1 > "$work/once.zk"
    read_only=$(best_us "$work/read.zk")
    with_ana=$(best_us "$work/ana.zk")
    per_ana[$w]=$(( (with_ana - read_only) / k ))
    sizes=$("$program" < "$work/once.zk" 2> /dev/null |
            awk '/^Cluster [12]: / { printf "%s%d", sep, NF - 2; sep = " + " }')
    echo "grid ${w}x${w}: $n formulas, ana ${per_ana[$w]} us (clusters $sizes)"
done
awk -v a="${per_ana[32]}" -v b="${per_ana[100]}" \
    'BEGIN { printf "ratio 20,000 / 2,000: %.1fx (target: at most 15x)\n", b / (a > 0 ? a : 1) }'
