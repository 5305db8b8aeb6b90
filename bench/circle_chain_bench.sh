#!/usr/bin/env bash
# Drags on a chain of circle formulas, against SolveSpace's solver library as a peer.
#
# The model: points p0..p(N-1), 10 apart on the x axis, each held at distance 10 from the next
# by "add pK R= 10 pK+1". "new p0.x p0.y" runs the pre-solve, then every drag "val X Y" moves p0
# by (3, 4). For N = 100, 1,000 and 10,000 this reports, from the program's own "-t" output, the
# search time and pops per drag and the cost per pop, and, from a driver that keeps the pipes
# open (pipe_drag.cpp), the time from writing a "val" line to reading its "$" reply. The peer
# (slvs_chain.c) builds the same chain in a workplane and runs a full Slvs_Solve per drag, with
# the first point's two parameters dragged; the library refuses systems of more than about
# 2,000 unknowns, so at N = 10,000 only its result code is shown.
#
# Targets: cost per pop at N = 10,000 at most 1.5x that at N = 100; our time per drag at
# N = 1,000 at most 0.01x the peer's.
#
# Usage: circle_chain_bench.sh path/to/zenkor
# CHAIN_DRAGS (default 20) sets our drags per N; CHAIN_SIZES (default "100 1000 10000") the
# sizes. The peer is built from libslvs1-dev, installed here when missing and possible.
set -uo pipefail

program=${1:?usage: circle_chain_bench.sh path/to/zenkor}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/bench_lib.sh"
read -r -a sizes <<< "${CHAIN_SIZES:-100 1000 10000}"
drags=${CHAIN_DRAGS:-20}
status=0

# ---- the peer ---------------------------------------------------------------------------------
build_slvs_peer slvs_chain circle_chain_bench.sh

# The peer's drags per N: a solve at N = 1,000 takes about half a second.
peer_drags() {
    if [ "$1" -le 100 ]; then echo 20; elif [ "$1" -le 1000 ]; then echo 10; else echo 1; fi
}

# ---- the pipe driver --------------------------------------------------------------------------
build_pipe_drag circle_chain_bench.sh "drags over a pipe"

# ---- the model --------------------------------------------------------------------------------
make_model() {  # N -> the set-up lines, up to and including "new p0.x p0.y"
    awk -v n="$1" 'BEGIN {
        for (k = 0; k < n; k++) printf "set p%d.x %d\nset p%d.y 0\n", k, 10 * k, k;
        for (k = 0; k + 1 < n; k++) printf "add p%d R= 10 p%d\n", k, k + 1;
        print "new p0.x p0.y";
    }'
}

field() {  # KEY FILE -> the word after KEY on the file's line of "key value" pairs
    awk -v key="$1" '{ for (i = 1; i < NF; i++) if ($i == key) { print $(i + 1); exit } }' "$2"
}

median() {  # COLUMN: the middle value of that column of sorted input, "-" for no input
    awk -v c="$1" '{ v[NR] = $c } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'
}

declare -A search_us pops_per ns_per_pop pipe_us peer_us peer_result moved
echo "circle chain: p0..p(N-1) 10 apart, pK R= 10 pK+1, p0 dragged by (3, 4); $drags drags per N"
for n in "${sizes[@]}"; do
    make_model "$n" > "$work/model.zk"
    {
        cat "$work/model.zk"
        awk -v d="$drags" 'BEGIN { for (i = 1; i <= d; i++) printf "val %d %d\n", 3 * i, 4 * i }'
    } > "$work/drags.zk"

    # Our search times: the pre-solve's search comes first, then one search per drag.
    "$program" -t < "$work/drags.zk" > "$work/out" 2> "$work/err"
    rc=$?
    if [ "$rc" -ne 0 ]; then
        report_failure "N=$n: $program" "$rc"
        status=1
        continue
    fi
    # One line per drag, "microseconds pops", into $work/searches.
    read -r searches pop_sum p1_lines < <(awk -v list="$work/searches" '
        /^Starting: Time:/ { start = $3 }
        /^Endergebnis: Time:/ { searches++; spent = $3 - start }
        /^Number of pops: / { if (searches > 1) { pops += $4; print spent, $4 > list } }
        /^~p1\.[xy] / { if (searches > 1) moves++ }
        END { printf "%d %d %d\n", searches, pops, moves }' "$work/out")
    if [ "$searches" -ne $((drags + 1)) ]; then
        echo "  N=$n: expected $((drags + 1)) searches in the -t output, found $searches"
        status=1
        continue
    fi
    moved[$n]=$([ "$p1_lines" -gt 0 ] && echo yes || echo no)
    # Medians over the drags, which a busy machine disturbs less than means.
    search_us[$n]=$(sort -n -k1,1 "$work/searches" | median 1)
    pops_per[$n]=$(awk -v p="$pop_sum" -v d="$drags" 'BEGIN { printf "%.1f", p / d }')
    ns_per_pop[$n]=$(awk '$2 > 0 { printf "%.1f\n", 1000 * $1 / $2 }' "$work/searches" | sort -n | median 1)

    if [ "$pipe" -eq 1 ]; then
        if "$work/pipe_drag" "$program" "$work/model.zk" "$drags" 0 0 3 4 > "$work/pipe" 2> "$work/pipe-err"; then
            pipe_us[$n]=$(field median_us "$work/pipe")
        else
            echo "  N=$n: pipe_drag failed: $(tail -n 1 "$work/pipe-err")"
            status=1
        fi
    fi

    if [ "$peer" -eq 1 ]; then
        if "$work/slvs_chain" "$n" "$(peer_drags "$n")" > "$work/peer" 2> "$work/peer-err"; then
            peer_result[$n]=$(field result "$work/peer")
            [ "${peer_result[$n]}" = 0 ] && peer_us[$n]=$(field mean_us "$work/peer")
        else
            echo "  N=$n: slvs_chain failed: $(tail -n 1 "$work/peer-err")"
        fi
    fi
done

# ---- the report -------------------------------------------------------------------------------
ratio() {  # a b [SUFFIX] -> a/b and SUFFIX, or "-" when either is missing or b is 0
    awk -v a="${1:--}" -v b="${2:--}" -v suffix="${3:-}" 'BEGIN {
        if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.3g%s\n", a / b, suffix }'
}
result_text() {
    case "$1" in
        0) echo okay ;; 1) echo inconsistent ;; 2) echo "did not converge" ;;
        3) echo "too many unknowns" ;; *) echo "code $1" ;;
    esac
}
echo
printf "%8s %12s %10s %9s %12s %14s %10s %10s\n" N "search us" "pops" "ns/pop" "pipe us" "slvs us" "ours/slvs" "pipe/slvs"
printf "%8s %12s %10s %9s %12s %14s %10s %10s\n" "" "per drag" "per drag" "" "per drag" "per drag" "(search)" ""
for n in "${sizes[@]}"; do
    [ -n "${search_us[$n]:-}" ] || continue
    theirs=${peer_us[$n]:-}
    if [ -z "$theirs" ]; then
        if [ -n "${peer_result[$n]:-}" ]; then theirs="refused: ${peer_result[$n]}"; else theirs="-"; fi
    fi
    printf "%8s %12s %10s %9s %12s %14s %10s %10s\n" "$n" "${search_us[$n]}" "${pops_per[$n]}" \
        "${ns_per_pop[$n]}" "${pipe_us[$n]:--}" "$theirs" \
        "$(ratio "${search_us[$n]}" "${peer_us[$n]:-}")" "$(ratio "${pipe_us[$n]:-}" "${peer_us[$n]:-}")"
done
echo "  (search: median time between \"Starting\" and \"Endergebnis\"; ns/pop: median per drag;"
echo "   pipe: median from writing \"val\" to reading its \"\$\" reply; slvs: mean Slvs_Solve time)"
for n in "${sizes[@]}"; do
    if [ -n "${peer_result[$n]:-}" ] && [ "${peer_result[$n]}" != 0 ]; then
        echo "  slvs at N=$n: result ${peer_result[$n]} ($(result_text "${peer_result[$n]}")), not solved"
    fi
done
not_moved=""
for n in "${sizes[@]}"; do
    [ "${moved[$n]:-}" = no ] && not_moved="$not_moved $n"
done
if [ -n "$not_moved" ]; then
    echo "  WARNING: p1 never moved in our drags at N =$not_moved: the circle formulas were not solved"
fi

first=${sizes[0]}
last=${sizes[${#sizes[@]}-1]}
echo "cost per pop, N=$last vs N=$first: $(ratio "${ns_per_pop[$last]:-}" "${ns_per_pop[$first]:-}" x) (target: at most 1.5x)"
for n in "${sizes[@]}"; do
    [ "$n" = 1000 ] || continue
    echo "ours/slvs time per drag at N=1000: search $(ratio "${search_us[1000]:-}" "${peer_us[1000]:-}" x)," \
        "pipe $(ratio "${pipe_us[1000]:-}" "${peer_us[1000]:-}" x) (target: at most 0.01x)"
done
exit "$status"
