#!/usr/bin/env bash
# A long session: 1,000,000 command lines that add formulas, solve, drag, delete them and add
# them again. Every line must get its reply, and the memory in use at the end must be what the
# live model needs (the number index follows the live numbers): the "status" figures after the
# first round and after the last are compared, with the peak resident set of the process.
# Usage: long_session_bench.sh path/to/zenkor    (LONG_SESSION_LINES sets the line count)
set -euo pipefail

program=${1:?usage: long_session_bench.sh path/to/zenkor}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lines=${LONG_SESSION_LINES:-1000000}

# One round is 12 lines: a box and a point on a circle, solved and dragged, the status, then
# the three formulas deleted by number and the unused variables purged. Numbers are handed out
# in sequence, passing over those whose low 16 bits read 65000 (take() follows that).
awk -v lines="$lines" '
function take() { if (next_number % 65536 == 65000) next_number++; return next_number++ }
BEGIN {
    round = 0; n = 0; next_number = 1;
    while (n + 12 <= lines) {
        for (k = 0; k < 3; k++) taken[k] = take();
        print "add 1 a.v >= 0";
        print "add 1 b.v -1 a.v = 10";
        print "add p R= 5 q";
        print "new a.v";
        printf "val %d\n", round % 50;
        print "new p.x p.y";
        printf "val %d %d\n", round % 7, round % 5;
        print "status";
        for (k = 0; k < 3; k++) printf "del %d\n", taken[k];
        print "purge";
        n += 12; round++;
    }
}' > "$work/session.zk"

if [ ! -x /usr/bin/time ]; then
    echo "long_session_bench.sh: /usr/bin/time is missing, peak memory not measured" >&2
    timing=()
else
    timing=(/usr/bin/time -f "%M %e" -o "$work/time")
fi
"${timing[@]}" "$program" < "$work/session.zk" > "$work/out" 2> "$work/err"
replies=$(grep -c '^\$ ' "$work/out" || true)
input=$(wc -l < "$work/session.zk")
first=$(grep -m1 'bytes allocated' "$work/out" | sed 's/.*allocated: *//')
last=$(grep 'bytes allocated' "$work/out" | tail -n 1 | sed 's/.*allocated: *//')
refused=$(grep -c '^\$ -1$' "$work/out" || true)
echo "long session: $input lines, $replies replies, $refused replies of -1"
echo "  watched heap now/peak after the first round: $first"
echo "  watched heap now/peak after the last round:  $last"
if [ -f "$work/time" ]; then
    read -r peak_kb seconds < "$work/time"
    echo "  whole run ${seconds} s, peak resident set $peak_kb KiB"
fi
if [ "$replies" -ne "$input" ]; then
    echo "long_session_bench.sh: $((input - replies)) lines got no reply" >&2
    exit 1
fi
