#!/usr/bin/env bash
# Reading speed: generated command files of 6,000 and 60,000 formula lines (linear formulas of
# 2 to 8 variables, some with a repeated variable, products, point equalities, circles with and
# without an rmode line, and "add|" alternatives) are fed to the program in the machine
# dialect; no line solves. Reports lines per second and fails when 60,000 lines take more than
# 12 times as long as 6,000 (reading must be linear in the input). A second pair of files draws
# its variables from a fixed pool of 2,000 names, so that the name table's cost per lookup is
# the same at both sizes: it shows the reader and the checker on their own.
# Usage: reader_bench.sh path/to/zenkor
set -euo pipefail

program=${1:?usage: reader_bench.sh path/to/zenkor}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes $2 formula lines to $1. Variables come from a pool that grows with the file (or has $3
# names), and a few hot variables (h0.v .. h3.v) occur in a large share of all formulas, so
# that their dependency lists grow with the input.
generate() {
    awk -v lines="$2" -v fixed="${3:-0}" 'BEGIN {
        srand(4711);
        pool = fixed > 0 ? fixed : int(lines / 3) + 10;
        n = 0;
        while (n < lines) {
            kind = int(rand() * 20);
            if (kind < 12) {                       # linear, 2 to 8 variables
                k = 2 + int(rand() * 7);
                line = "add" int(rand() * 11);
                for (i = 0; i < k; i++) {
                    if (i == 0 && rand() < 0.5) v = "h" int(rand() * 4) ".v";
                    else v = "v" int(rand() * pool) ".v";
                    if (i == 0) first = v;
                    line = line " " (1 + int(rand() * 9)) " " v;
                }
                r = rand();                          # the checker merges or drops a pair
                if (r < 0.2) line = line " 2 " first;
                else if (r < 0.3) line = line " 0 h" int(rand() * 4) ".v";
                op = int(rand() * 3);
                line = line (op == 0 ? " = " : op == 1 ? " >= " : " <= ") int(rand() * 100);
            } else if (kind < 14) {                # product
                line = "add v" int(rand() * pool) ".v v" int(rand() * pool) ".v = v" int(rand() * pool) ".v";
            } else if (kind < 16) {                # point equality
                a = int(rand() * pool);          # two different points
                line = "add2 P" a " P= P" (a + 1 + int(rand() * 9));
            } else if (kind < 18) {                # circle, sometimes after an rmode line
                if (rand() < 0.3) { print "rmode points wobbel"; n++; if (n >= lines) break; }
                line = "add P" int(rand() * pool) " R= " (1 + int(rand() * 50)) " P" int(rand() * pool);
            } else {                               # alternative of the last formula
                line = "add| 1 v" int(rand() * pool) ".v 1 h" int(rand() * 4) ".v = " int(rand() * 100);
            }
            print line;
            n++;
        }
    }' > "$1"
}

now_ns() { date +%s%N; }

# Best of three runs, in nanoseconds; checks that every line was answered and none rejected.
measure() {
    local file=$1 lines=$2 best=0 start end elapsed out
    out="$work/out"
    for _ in 1 2 3; do
        start=$(now_ns)
        "$program" < "$file" > "$out" 2> /dev/null
        end=$(now_ns)
        elapsed=$((end - start))
        if [ "$best" -eq 0 ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
    done
    local replies rejected
    replies=$(grep -c '^\$ ' "$out" || true)
    rejected=$(grep -c '^\$ -' "$out" || true)
    if [ "$replies" -ne "$lines" ] || [ "$rejected" -ne 0 ]; then
        echo "reader_bench: $lines lines gave $replies replies, $rejected rejected" >&2
        exit 1
    fi
    echo "$best"
}

small=6000
large=60000
rate() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.0f", n / (t / 1e9) }'; }
seconds() { awk -v t="$1" 'BEGIN { printf "%.3f", t / 1e9 }'; }

# Runs both sizes with the given pool; prints the figures and leaves the time ratio in $ratio.
run_pair() {
    local label=$1 pool=$2 t_small t_large
    generate "$work/small.zk" "$small" "$pool"
    generate "$work/large.zk" "$large" "$pool"
    t_small=$(measure "$work/small.zk" "$small")
    t_large=$(measure "$work/large.zk" "$large")
    ratio=$(awk -v a="$t_large" -v b="$t_small" 'BEGIN { printf "%.2f", a / b }')
    printf 'reader_bench: %-13s %6d lines %7s s %8s lines/s\n' "$label" "$small" \
        "$(seconds "$t_small")" "$(rate "$small" "$t_small")"
    printf 'reader_bench: %-13s %6d lines %7s s %8s lines/s\n' "$label" "$large" \
        "$(seconds "$t_large")" "$(rate "$large" "$t_large")"
    echo "reader_bench: $label time ratio $large/$small = $ratio (limit 12)"
}

run_pair "fixed pool" 2000
fixed_ratio=$ratio
run_pair "growing pool" 0
if awk -v r="$ratio" -v f="$fixed_ratio" 'BEGIN { exit !(r > 12 || f > 12) }'; then
    echo "reader_bench: FAILED: reading is not linear in the input" >&2
    if awk -v f="$fixed_ratio" 'BEGIN { exit !(f <= 12) }'; then
        echo "reader_bench: (linear with a fixed set of names: the cost grows with the number" \
             "of distinct names, i.e. in the name table)" >&2
    fi
    exit 1
fi
