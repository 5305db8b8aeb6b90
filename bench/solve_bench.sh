#!/usr/bin/env bash
# Peak memory of the program on the chain of 30,000 equations x_i - x_(i+1) = 1: the model is
# read, laid out by the pre-solve of "new x0.v", and x_0 is given a new value, which moves all
# 30,001 variables. Reports the peak resident set of the process and, from the program's own
# "-t" output, the pops and the time between "Starting" and "Endergebnis" of both searches.
# Usage: solve_bench.sh path/to/zenkor
set -euo pipefail

program=${1:?usage: solve_bench.sh path/to/zenkor}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=30000

# Entered from the far end of the chain, so that the pre-solve is one sweep.
awk -v n="$n" 'BEGIN {
    for (i = n - 1; i >= 0; i--) printf "add 1 x%d.v -1 x%d.v = 1\n", i, i + 1;
    print "new x0.v";
    printf "val %d\n", n + 1;
    print "status";
}' > "$work/chain.zk"

if [ ! -x /usr/bin/time ]; then
    echo "solve_bench.sh: /usr/bin/time is missing, peak memory not measured" >&2
    exit 0
fi
/usr/bin/time -f "%M %e" -o "$work/time" "$program" -t < "$work/chain.zk" > "$work/out" 2> "$work/err"

read -r peak_kb seconds < "$work/time"
# The program's timing lines: the pre-solve's search first, then the solve after "val".
mapfile -t starts < <(sed -n 's/^Starting: Time: *//p' "$work/out")
mapfile -t ends < <(sed -n 's/^Endergebnis: Time: *//p' "$work/out")
mapfile -t pops < <(sed -n 's/^Number of pops: //p' "$work/out")
changed=$(grep -c '^~' "$work/out" || true)
heap=$(sed -n 's/^  bytes allocated: //p' "$work/out")

echo "chain of $n equations ($((n + 1)) variables), whole run ${seconds} s"
echo "  pre-solve search: ${pops[0]} pops, $(( ends[0] - starts[0] )) us"
echo "  val search:       ${pops[1]} pops, $(( ends[1] - starts[1] )) us"
echo "  solution lines:   $changed"
echo "  peak resident set: $peak_kb KiB; watched heap now/peak: $heap"
