#!/usr/bin/env bash
# Instructions per pop of the queue in drags, counted by callgrind (valgrind's instruction
# counter, which gives the same count run after run, unlike a clock).
#
# The models, each without formulas in a cycle of their own making:
#   chain 5000   x0 .. x5000, "add 1 xK.v -1 x(K+1).v = 1" entered from the far end, x0 dragged
#                to 5001, 5002, ... (every variable moves)
#   grid 30      the lattice the drag benchmarks share (bench_lib.sh): points pI_J (I, J < 30),
#                pI+1_J.x - pI_J.x = 10, pI_J+1.y - pI_J.y = 10, pI_J+1.x = pI_J.x and
#                pI+1_J.y = pI_J.y; the corner p0_0 dragged by (1, 1) per drag
#   boxes 1000   the boxes the drag benchmarks share: rK - lK = 20, l(K+1) - rK >= 10, l0 >= 0,
#                r999 <= 1,000,000; l0 dragged right by 1 per drag, pushing every box along
# Each model runs twice under callgrind: up to and including its "new" line (the reading and
# the pre-solve), and the same with the drags after it. The difference of the two counts is
# what the drags cost, the reading of their "val" lines and the writing of their solution lines
# included; it is divided by the pops of the drags' searches, which a run of the program's own
# "-t" output outside valgrind gives ("Number of pops: N" per search, the pre-solve's first).
#
# In process: the same drags through the library's typed path (bench/api_drag beside the
# program, made by the bench build), only the instructions inside its zenkor_drag calls counted,
# over the same pops: what the solver itself spends, the solution's changed values included.
#
# Baseline: with POP_COST_BASELINE ("chain=N grid=N boxes=N", instructions per pop; the default
# holds the figures of the Release build of commit 5b2cda8 with GCC 12 on x86-64) each figure is
# shown against it. Target: at most 250 instructions per pop.
#
# Usage: pop_cost_bench.sh path/to/zenkor
# POP_COST_DRAGS (default 5) sets the drags per model; POP_COST_MODELS (default "chain:5000
# grid:30 boxes:1000") the models; POP_COST_BASELINE="" shows no baseline. Skipped with a
# message when valgrind is missing. The exit code is nonzero only when the program failed.
set -uo pipefail

program=${1:?usage: pop_cost_bench.sh path/to/zenkor}
if ! command -v valgrind > /dev/null 2>&1; then
    echo "pop_cost_bench.sh: valgrind is missing, instructions per pop not measured"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
drags=${POP_COST_DRAGS:-5}
read -r -a models <<< "${POP_COST_MODELS:-chain:5000 grid:30 boxes:1000}"
baseline=${POP_COST_BASELINE-chain=759.0 grid=685.9 boxes=995.7}
status=0

make_model() {  # SHAPE N -> the model, its last line the "new" line
    case "$1" in
        chain) awk -v n="$2" 'BEGIN {
            for (k = n - 1; k >= 0; k--) printf "add 1 x%d.v -1 x%d.v = 1\n", k, k + 1;
            print "new x0.v" }' ;;
        grid | boxes) shared_model "$1" "$2" ;;
        *) return 1 ;;
    esac
}
make_drags() {  # SHAPE N -> the "val" lines
    case "$1" in
        chain) awk -v d="$drags" -v n="$2" 'BEGIN { for (i = 1; i <= d; i++) printf "val %d\n", n + i }' ;;
        grid) awk -v d="$drags" 'BEGIN { for (i = 1; i <= d; i++) printf "val %d %d\n", i, i }' ;;
        boxes) awk -v d="$drags" 'BEGIN { for (i = 1; i <= d; i++) printf "val %d\n", i }' ;;
    esac
}
# instructions FILE -> the total count of a callgrind output file
instructions() { sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$1" | head -n 1; }
# callgrind_count TAG WHAT COMMAND... -> the instructions callgrind counted (of the whole run,
# or inside zenkor_drag where COMMAND starts with the toggle option), "-" when WHAT failed
callgrind_count() {
    local tag=$1 what=$2
    shift 2
    if valgrind --tool=callgrind --callgrind-out-file="$work/$tag.cg" "$@" > "$work/$tag.out" 2> "$work/$tag.err"; then
        instructions "$work/$tag.cg"
    else
        echo "  $what failed under valgrind: $(grep -v '^==' "$work/$tag.err" | tail -n 1)" >&2
        echo -
    fi
}
# counted TAG INPUT -> the instructions of the program's run on INPUT
counted() { callgrind_count "$1" "${2##*/}: the program" "$program" < "$2"; }
# in_process TAG MODEL DRAGS -> the instructions inside the typed path's drags, "-" without the driver
driver="$(cd "$(dirname "$program")" && pwd)/bench/api_drag"
in_process() {
    [ -x "$driver" ] || { echo -; return; }
    callgrind_count "$1.api" "${2##*/}: the typed path" --toggle-collect=zenkor_drag \
        "$driver" "$2" "$3" "$work/$1.api.tr"
}
baseline_of() {  # SHAPE -> its baseline figure, "" for none
    local item
    for item in $baseline; do
        [ "${item%%=*}" = "$1" ] && [ "${item#*=}" != 0 ] && echo "${item#*=}"
    done
}

echo "pop cost: instructions (callgrind) of $drags drags per model, per pop of their searches"
printf "%-11s %7s %10s %14s %14s %11s %10s %9s %11s\n" model drags "pops" "instructions" "instructions" \
    "per pop" baseline "vs base" "in process"
printf "%-11s %7s %10s %14s %14s %11s %10s %9s %11s\n" "" "" "per drag" "of the drags" "per drag" "" "" "" "per pop"
declare -A per_pop api_per_pop
for model in "${models[@]}"; do
    shape=${model%%:*} n=${model#*:}
    tag="$shape-$n"
    if ! make_model "$shape" "$n" > "$work/$tag.zk"; then
        echo "  $model: no such model (chain, grid or boxes)"
        continue
    fi
    make_drags "$shape" "$n" > "$work/$tag.vals"
    cat "$work/$tag.zk" "$work/$tag.vals" > "$work/$tag.drags.zk"

    # The pops and the replies, outside valgrind: the pre-solve's search first, then the drags'.
    if ! "$program" -t < "$work/$tag.drags.zk" > "$work/$tag.t" 2> /dev/null; then
        echo "  $model: the program failed on the drags"
        status=1
        continue
    fi
    read -r searches pops < <(awk '/^Number of pops: / { if (++searches > 1) pops += $4 }
        END { printf "%d %d\n", searches, pops }' "$work/$tag.t")
    refused=$(tail -n "$drags" <(grep '^\$ ' "$work/$tag.t") | grep -vc '^\$ 0$')
    if [ "$searches" -ne $((drags + 1)) ] || [ "$pops" -eq 0 ]; then
        echo "  $model: expected $((drags + 1)) searches in the -t output, found $searches ($pops pops in the drags)"
        status=1
        continue
    fi

    without=$(counted "$tag.model" "$work/$tag.zk")
    with=$(counted "$tag.drags" "$work/$tag.drags.zk")
    if [ "$without" = - ] || [ "$with" = - ]; then
        status=1
        continue
    fi
    read -r spent per_drag pops_per_drag "per_pop[$shape]" < <(awk -v a="$without" -v b="$with" -v p="$pops" -v d="$drags" \
        'BEGIN { printf "%d %.0f %.1f %.1f\n", b - a, (b - a) / d, p / d, (b - a) / p }')
    base=$(baseline_of "$shape")
    versus=-
    [ -n "$base" ] && versus=$(awk -v v="${per_pop[$shape]}" -v b="$base" 'BEGIN { printf "%+.1f%%\n", 100 * (v / b - 1) }')
    typed=$(in_process "$tag" "$work/$tag.zk" "$work/$tag.vals")
    api_per_pop[$shape]=-
    [ "$typed" = - ] || api_per_pop[$shape]=$(awk -v t="$typed" -v p="$pops" 'BEGIN { printf "%.1f", t / p }')
    printf "%-11s %7s %10s %14s %14s %11s %10s %9s %11s\n" "$shape $n" "$drags" "$pops_per_drag" "$spent" "$per_drag" \
        "${per_pop[$shape]}" "${base:--}" "$versus" "${api_per_pop[$shape]}"
    [ "$refused" -eq 0 ] || echo "  $model: $refused of the drags were refused"
done
echo "  (the drags' count: the run with the drags less the run up to the \"new\" line; pops: the"
echo "   \"Number of pops\" of the drags' searches; in process: the instructions inside the typed"
echo "   path's zenkor_drag calls over the same pops, \"-\" without bench/api_drag beside the program)"
for model in "${models[@]}"; do
    shape=${model%%:*}
    [ -n "${per_pop[$shape]:-}" ] || continue
    base=$(baseline_of "$shape")
    if [ -n "$base" ]; then
        echo "instructions per pop, ${model/:/ }: ${per_pop[$shape]} through the pipe (baseline $base;" \
            "$(awk -v v="${per_pop[$shape]}" -v b="$base" 'BEGIN { printf "%+.1f%%", 100 * (v / b - 1) }')),"  \
            "${api_per_pop[$shape]} in process (target: at most 250)"
    else
        echo "instructions per pop, ${model/:/ }: ${per_pop[$shape]} through the pipe," \
            "${api_per_pop[$shape]} in process (target: at most 250)"
    fi
done
exit "$status"
