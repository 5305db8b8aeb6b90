#!/usr/bin/env bash
# "why" on a model of N formulas with a contradiction among 3 of them: a chain v0 >= 0,
# v(K) - v(K-1) >= 1 that bound propagation runs along from end to end, and, spread over it,
# p >= 10, q - p >= 5, q <= 12. Reports, from the program's own "-t" line, the first-phase runs
# of the search, its time, and that time in runs on all formulas (target: about 100 at most).
# Usage: why_bench.sh path/to/zenkor
# WHY_SIZES (default "1000 10000") sets the model sizes.
set -euo pipefail

program=${1:?usage: why_bench.sh path/to/zenkor}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read -r -a sizes <<< "${WHY_SIZES:-1000 10000}"

echo "why: chain of N-3 inequalities with p >= 10, q - p >= 5, q <= 12 spread over it"
for n in "${sizes[@]}"; do
    awk -v n="$n" 'BEGIN {
        chain = n - 3; k = 0;
        for (i = 0; i < chain; i++) {
            if (i == int(chain / 4)) print "add 1 p.v >= 10";
            if (i == int(chain / 2)) print "add 1 q.v -1 p.v >= 5";
            if (i == int(3 * chain / 4)) print "add 1 q.v <= 12";
            if (i == 0) print "add 1 v0.v >= 0";
            else printf "add 1 v%d.v -1 v%d.v >= 1\n", i, i - 1;
        }
        print "new v0.v";
        print "why";
    }' > "$work/model.zk"
    "$program" -t < "$work/model.zk" > "$work/out" 2> "$work/err"
    line=$(grep '^Why: ' "$work/out")
    named=$(grep -c '^[0-9]* add' "$work/out" || true)
    reply=$(tail -n 5 "$work/out" | grep '^\$ ' | tail -n 1)
    # "Why: R first-phase runs on C formulas in T us; the run on all took F us"
    read -r runs us full < <(awk '{ print $2, $9, $16 }' <<< "$line")
    awk -v n="$n" -v r="$runs" -v t="$us" -v f="$full" -v k="$named" -v reply="$reply" 'BEGIN {
        printf "  N=%6d: %3d first-phase runs in %6.1f ms; one run on all formulas %5d us,", \
            n, r, t / 1000, f
        printf " so the search took %.1f such runs; %d formulas named (%s)\n", \
            (f > 0 ? t / f : 0), k, reply }'
done
