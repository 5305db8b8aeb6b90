#!/usr/bin/env bash
# Drags on a chain of product formulas: x(K) * a(K) =: x(K+1) for K = 0 .. N-1, every factor
# a(K) at 1, so that each formula passes a change of its x on to the next x ("=:" changes the
# result first). x0 is dragged to 2, 3, ...; every drag moves the whole chain. For N = 1,000
# and 10,000 this reports, from the program's own "-t" output, the search time and pops per
# drag and the cost per pop, and the ratio of the costs per pop (target: at most 1.5x).
# Usage: product_chain_bench.sh path/to/zenkor
# PRODUCT_DRAGS (default 20) sets the drags per N.
set -euo pipefail

program=${1:?usage: product_chain_bench.sh path/to/zenkor}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drags=${PRODUCT_DRAGS:-20}
sizes=(1000 10000)

declare -A ns_per_pop
echo "product chain: x(K) a(K) =: x(K+1), a(K) = 1, x0 dragged; $drags drags per N"
for n in "${sizes[@]}"; do
    awk -v n="$n" -v d="$drags" 'BEGIN {
        for (k = 0; k <= n; k++) printf "set x%d.v 1\n", k;
        for (k = 0; k < n; k++) printf "set a%d.v 1\n", k;
        for (k = 0; k < n; k++) printf "add x%d.v a%d.v =: x%d.v\n", k, k, k + 1;
        print "new x0.v";
        for (i = 1; i <= d; i++) printf "val %d\n", i + 1;
    }' > "$work/chain.zk"
    "$program" -t < "$work/chain.zk" > "$work/out" 2> "$work/err"
    # One line per drag (the pre-solve's search comes first): "microseconds pops".
    awk '/^Starting: Time:/ { start = $3 }
         /^Endergebnis: Time:/ { searches++; spent = $3 - start }
         /^Number of pops: / { if (searches > 1) print spent, $4 }' "$work/out" > "$work/searches"
    last=$(grep "^~x$n\.v " "$work/out" | tail -n 1 | cut -d' ' -f2)
    read -r us pops per_pop < <(sort -n -k1,1 "$work/searches" | awk '
        { t[NR] = $1; p[NR] = $2 } END { m = int((NR + 1) / 2); printf "%d %d %.1f\n", t[m], p[m], 1000 * t[m] / p[m] }')
    ns_per_pop[$n]=$per_pop
    printf "  N=%6d: %8d us per drag (median), %6d pops, %7.1f ns per pop; x%d ends at %s (dragged to %d)\n" \
        "$n" "$us" "$pops" "$per_pop" "$n" "${last:-?}" $((drags + 1))
done
awk -v a="${ns_per_pop[10000]}" -v b="${ns_per_pop[1000]}" \
    'BEGIN { printf "cost per pop, N=10000 vs N=1000: %.2fx (target: at most 1.5x)\n", a / b }'
