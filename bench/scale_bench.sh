#!/usr/bin/env bash
# Models of a million: a chain of N equalities "add 1 x(K+1).v -1 xK.v = 1" (N + 1 variables,
# N formulas), read, pre-solved ("new x0.v") and dragged ("val 1" .. "val D"), with the right
# values checked (after "val v" the last variable is N + v) and the peak resident set taken.
# Each phase is timed as the difference of two runs that stop before and after it: reading
# the formula lines, the pre-solve, and a drag (averaged over the D drags). The same is done
# for a chain of 10,000 and the cost of a drag per moved variable compared (target: at most
# 1.5x at N = 1,000,000). Then the loading of 200,000 linear formula lines over 100,000 names
# against awk answering every line of the same file with a reply (target: at most 5x), and the
# same kind of lines over names whose records stay in cache. And a drag of one pair among 1,000
# and among 100,000 independent pairs.
# Usage: scale_bench.sh path/to/zenkor      (SCALE_N, default 1000000; SCALE_DRAGS, default 5,
# the drags on the large chain; the small one gets 20 times as many)
set -euo pipefail

program=${1:?usage: scale_bench.sh path/to/zenkor}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
big=${SCALE_N:-1000000}
drags=${SCALE_DRAGS:-5}
status=0

if [ ! -x /usr/bin/time ]; then
    echo "scale_bench.sh: /usr/bin/time is missing, nothing measured" >&2
    exit 0
fi

# run FILE -> "seconds peak_kib" of the program on the file; the output goes to FILE.out
run() {
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$work/time" "$program" < "$1" > "$1.out" 2> /dev/null
    local end=$EPOCHREALTIME
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }') $(cat "$work/time")"
}

# chain N DRAGS: the three files and the timings of each phase, the values checked
chain() {
    local n=$1 drags=$2 base="$work/chain$1"
    awk -v n="$n" 'BEGIN { for (k = 0; k < n; k++) printf "add 1 x%d.v -1 x%d.v = 1\n", k + 1, k }' > "$base.read"
    { cat "$base.read"; echo "new x0.v"; } > "$base.new"
    { cat "$base.new"; for ((d = 1; d <= drags; d++)); do echo "val $d"; done; } > "$base.drag"
    read -r t_read _ < <(run "$base.read")
    read -r t_new _ < <(run "$base.new")
    read -r t_drag peak < <(run "$base.drag")
    local expected got
    expected=$(for ((d = 1; d <= drags; d++)); do echo "~x$n.v $((n + d))"; done)
    got=$(grep "^~x$n.v " "$base.drag.out" | tail -n "$drags")
    if [ "$got" != "$expected" ] || grep -q '^\$ -' "$base.drag.out"; then
        echo "  chain $n: wrong values or a refused line" >&2
        status=1
    fi
    awk -v n="$n" -v d="$drags" -v r="$t_read" -v p="$t_new" -v s="$t_drag" -v kb="$peak" 'BEGIN {
        drag = (s - p) / d
        presolve = p - r > 0 ? p - r : 0
        printf "  chain %d: read %.2f s (%.2f us a line), pre-solve %.2f s, drag %.1f ms (%.0f ns a moved variable), peak %.0f MB (%.0f bytes a variable)\n",
            n, r, r / n * 1e6, presolve, drag * 1e3, drag / (n + 1) * 1e9, kb / 1024, kb * 1024 / (n + 1)
        printf "%.9g\n", drag / (n + 1) > "/dev/stderr"
    }' 2> "$work/per_var.$n"
}

echo "scale: chains of 10,000 and $big equalities"
chain 10000 $((drags * 20))
chain "$big" "$drags"
awk -v small="$(cat "$work/per_var.10000")" -v large="$(cat "$work/per_var.$big")" -v n="$big" 'BEGIN {
    if (small > 0) printf "  drag cost per moved variable at %d vs 10,000: %.2fx (target at most 1.5x)\n", n, large / small }'

# A drag that moves one pair among many independent ones: its cost should follow the two
# variables it moves, not the size of the model. The drags are many and each run is the best
# of three, so that the drags stand out from the reading they are the difference to.
pair_drags=100000
best_of_three() {  # FILE -> the least seconds of three runs
    local best="" t
    for _ in 1 2 3; do
        read -r t _ < <(run "$1")
        best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
    done
    echo "$best"
}
pairs() {  # N -> seconds per drag of pair 0 among N pairs
    local base="$work/pairs$1"
    awk -v n="$1" 'BEGIN { for (k = 0; k < n; k++) printf "add 1 a%d.v -1 b%d.v = 1\n", k, k; print "new a0.v" }' > "$base.new"
    { cat "$base.new"; awk -v d="$pair_drags" 'BEGIN { for (k = 1; k <= d; k++) print "val " k }'; } \
        > "$base.drag"
    local t_new t_drag
    t_new=$(best_of_three "$base.new")
    t_drag=$(best_of_three "$base.drag")
    if ! grep -q "^~a0.v $pair_drags\$" "$base.drag.out" ||
        ! grep -q "^~b0.v $((pair_drags - 1))\$" "$base.drag.out" || grep -q '^\$ -' "$base.drag.out"; then
        echo "  pairs $1: wrong values or a refused line" >&2
        status=1
    fi
    awk -v a="$t_new" -v b="$t_drag" -v d="$pair_drags" 'BEGIN { printf "%.9g\n", (b - a) / d }'
}
small_pairs=$(pairs 1000)
large_pairs=$(pairs 100000)
awk -v s="$small_pairs" -v l="$large_pairs" 'BEGIN {
    printf "  one pair dragged among 1,000 / 100,000 pairs: %.2f / %.2f us a drag (%.2fx)\n",
        s * 1e6, l * 1e6, (s > 0 ? l / s : 0) }'

# Loading: 200,000 formula lines over 100,000 names (each line two names drawn at random).
drawn_lines() {  # NAMES -> 200,000 formula lines, each over two of NAMES names drawn at random
    awk -v n="$1" 'BEGIN { srand(4711); for (k = 0; k < 200000; k++)
        printf "add 1 v%d.v -1 v%d.v = %d\n", int(rand() * n), int(rand() * n), k % 7 }'
}
drawn_lines 100000 > "$work/load.zk"
read -r t_load _ < <(run "$work/load.zk")
start=$(date +%s.%N)
awk '{ print "$ 1" }' "$work/load.zk" > "$work/load.awk"
end=$(date +%s.%N)
awk -v ours="$t_load" -v s="$start" -v e="$end" 'BEGIN {
    peer = e - s
    printf "  loading 200,000 lines: %.3f s, awk %.3f s: %.1fx (target at most 5x)\n", ours, peer, ours / peer }'
# The same kind of lines where the name records stay in cache: over 1,000 names, and over the
# 100,000 names taken in order (each name in a few neighbouring lines). What the drawn names
# cost more than these is the memory they are fetched from.
drawn_lines 1000 > "$work/load-few.zk"
awk 'BEGIN { for (k = 0; k < 200000; k++)
    printf "add 1 v%d.v -1 v%d.v = %d\n", int(k / 2), int(k / 2) + 1, k % 7 }' > "$work/load-ordered.zk"
read -r t_few _ < <(run "$work/load-few.zk")
read -r t_ordered _ < <(run "$work/load-ordered.zk")
awk -v few="$t_few" -v ordered="$t_ordered" -v drawn="$t_load" -v s="$start" -v e="$end" 'BEGIN {
    peer = e - s
    printf "    the same over 1,000 names: %.3f s (%.1fx awk); over the 100,000 in order: %.3f s (%.1fx);\n",
        few, few / peer, ordered, ordered / peer
    printf "    the drawn names cost %.3f s more than those in order\n", drawn - ordered }'
exit "$status"
