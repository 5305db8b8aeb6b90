#!/usr/bin/env bash
# Drags on linear models, side by side with Kiwi (the Cassowary solver of python3-kiwisolver).
#
# The shapes, each one a model file that both solvers read, with every variable moving on each
# drag:
#   chain N   x0 .. xN: "add 1 x(K+1).v -1 xK.v = 1", x0 dragged to 1, 2, 3, ...
#   grid N    points pI_J (I, J < N), each with .x and .y: pI+1_J.x - pI_J.x = 10,
#             pI_J+1.y - pI_J.y = 10, pI_J+1.x = pI_J.x and pI+1_J.y = pI_J.y (a rigid
#             lattice, so the system has cycles); the corner p0_0 dragged by (1, 1)
#   boxes N   boxes lK .. rK: rK - lK = 20, l(K+1) - rK >= 10, l0 >= 0, r(N-1) <= 1,000,000;
#             the pre-solve packs the boxes tight from 0, then l0 is dragged right by 1 per
#             drag, so every box is pushed along
# Our program runs under kiwi_drag_pipe.cpp, which keeps it alive on a pair of pipes and times
# each drag from writing its "val" line to reading its "$" reply, the solution lines included;
# its build time is the reading of the formulas (all lines written in one go, up to the last
# reply) plus the "new" line's pre-solve. Kiwi runs in-process (kiwi_drag.py): every formula
# a required constraint, the dragged variables edit variables of strength strong (added
# first), each drag a suggestValue per edit variable plus one updateVariables; its time is
# shown without and with reading every variable's value afterwards, and its build time covers
# making the constraint objects, adding them and the first updateVariables. After the
# pre-solve and after every drag, each of our values (the last one seen per variable) must
# equal Kiwi's, rounded the same way; "agree" counts the states where all of them did.
# Then the delivery alone: the same driver against reply_echo.cpp, which answers each line from
# our transcript without solving, shows what writing, passing and reading the solution lines
# cost, beside the time the 0.5x target allows for a whole drag.
# Then a scale series for our program alone: chains of 1,000 to 30,000, cost per moved
# variable (time per drag / solution lines per drag) and its ratio at the largest vs the
# smallest chain.
#
# Targets: ours/Kiwi at most 0.5x on chain 5000, grid 30 and boxes 1000; cost per moved
# variable at 30,000 at most 1.3x that at 1,000.
#
# Usage: kiwi_drag_bench.sh path/to/zenkor
# KIWI_DRAGS (default 100) sets the drags per shape; KIWI_REPEATS (default 3) the runs of each,
# of which the least median counts (a busy machine only ever slows a run down); KIWI_SHAPES
# (default "chain:1000 chain:5000 grid:30 boxes:1000 boxes:100") the shapes; KIWI_SCALE
# (default "1000 3000 10000 30000") the chains of the series; KIWI_PIN=0 leaves out the runs on
# one CPU. Kiwi comes from Debian's python3-kiwisolver, installed here when missing and
# possible; without it only our side is measured. The exit code is nonzero only when our
# program failed or disagreed with Kiwi.
set -uo pipefail

program=${1:?usage: kiwi_drag_bench.sh path/to/zenkor}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/bench_lib.sh"
drags=${KIWI_DRAGS:-100}
repeats=${KIWI_REPEATS:-3}
read -r -a shapes <<< "${KIWI_SHAPES:-chain:1000 chain:5000 grid:30 boxes:1000 boxes:100}"
read -r -a scale <<< "${KIWI_SCALE:-1000 3000 10000 30000}"
cxx=${CXX:-c++}
status=0

# ---- the peer ---------------------------------------------------------------------------------
python=$(find_kiwi_python)
if [ -z "$python" ]; then
    apt_install_when_root python3-kiwisolver kiwi_drag_bench.sh
    python=$(find_kiwi_python)
fi
if [ -n "$python" ]; then
    kiwi_version=$("$python" -c "import kiwisolver; print(kiwisolver.__version__)" 2> /dev/null)
    peer=1
else
    echo "Kiwi (python3-kiwisolver) is missing: peer not measured"
    peer=0
fi

# ---- the pipe driver --------------------------------------------------------------------------
if ! command -v "$cxx" > /dev/null 2>&1 ||
    ! "$cxx" -O2 -std=c++17 -pthread -o "$work/kiwi_drag_pipe" "$here/kiwi_drag_pipe.cpp" > "$work/pipe-build.log" 2>&1; then
    echo "kiwi_drag_bench.sh: kiwi_drag_pipe.cpp did not build, nothing measured:"
    sed -n 1,5p "$work/pipe-build.log" | sed 's/^/  /'
    exit 1
fi

# The stand-in that answers from one of our transcripts without solving: what delivering the
# solution lines alone costs, the writes, the pipe and the driver's reading of them.
echo_built=0
"$cxx" -O2 -std=c++17 -o "$work/reply_echo" "$here/reply_echo.cpp" > "$work/echo-build.log" 2>&1 && echo_built=1

# ---- the models -------------------------------------------------------------------------------
make_model() { shared_model "$1" "$2"; }  # SHAPE N -> the model, its last line the "new" line
make_drags() { shared_drags "$1" "$drags"; }  # SHAPE -> $drags "val" lines
field() {  # KEY FILE -> the word after KEY on the file's first line of "key value" pairs
    awk -v key="$1" 'NR == 1 { for (i = 1; i < NF; i++) if ($i == key) { print $(i + 1); exit } }' "$2"
}
ratio() {  # a b [SUFFIX] -> a/b and SUFFIX, or "-" when either is missing or b is 0
    awk -v a="${1:--}" -v b="${2:--}" -v suffix="${3:-}" 'BEGIN {
        if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.3g%s\n", a / b, suffix }'
}

# best RUN-FILES...: the first line of the runs ("tag key value key value ..."), with each time
# (a key ending in _us or _ms) the least over the runs, each count of trouble the largest and
# "agreed" the least; then every other line of every run.
best() {
    awk 'FNR == 1 {
            for (i = 2; i < NF; i += 2) {
                key = $i; value = $(i + 1)
                if (!(key in v)) { order[++keys] = key; v[key] = value; continue }
                if (key ~ /_(us|ms)$/ || key == "agreed") { if (value + 0 < v[key] + 0) v[key] = value }
                else if (key ~ /^(mismatches|refused|rejected|dropped)$/) { if (value + 0 > v[key] + 0) v[key] = value }
            }
            head = $1
            next
        }
        { rest = rest $0 "\n" }
        END {
            line = head
            for (k = 1; k <= keys; k++) line = line " " order[k] " " v[order[k]]
            print line
            printf "%s", rest
        }' "$@"
}

# prepare TAG SHAPE N [LABEL]: the model and drag files $work/TAG.zk and $work/TAG.drags
declare -A label
prepare() {
    make_model "$2" "$3" > "$work/$1.zk"
    make_drags "$2" > "$work/$1.drags"
    label[$1]="$2 $3"
}

# ours_once TAG RUN [PIN]: one run of the drags, its line in $work/TAG.ours.RUN and its
# transcript in $work/TAG.tr.RUN; with PIN, the driver and our program share the one CPU
# $pin_cpu (the files are TAG.pinned.RUN and TAG.tr.pinned.RUN). A failed run leaves
# $work/TAG.failed, and the shape is not run again.
ours_once() {
    local kind=ours runner=()
    [ -e "$work/$1.failed" ] && return 1
    if [ -n "${3:-}" ]; then
        kind=pinned
        runner=(taskset -c "$pin_cpu")
    fi
    if ! "${runner[@]}" "$work/kiwi_drag_pipe" "$program" "$work/$1.zk" "$work/$1.drags" \
        "$work/$1.tr${3:+.pinned}.$2" > "$work/$1.$kind.$2" 2> "$work/$1.err"; then
        echo "  ${label[$1]}${3:+ (one CPU)}: kiwi_drag_pipe failed:" \
            "$(grep -v -e '^ZENKOR' -e 'hat immer Recht' "$work/$1.err" | tail -n 1)"
        touch "$work/$1.failed"
        status=1
        return 1
    fi
}

# kiwi_once TAG RUN: Kiwi on the same model and drags, checked against our first transcript;
# its line in $work/TAG.kiwi.RUN.
kiwi_once() {
    [ -e "$work/$1.failed" ] || [ -e "$work/$1.kiwi-failed" ] && return 1
    if ! "$python" "$here/kiwi_drag.py" "$work/$1.zk" "$work/$1.drags" "$work/$1.tr.1" \
        > "$work/$1.kiwi.$2" 2> "$work/$1.kiwi-err"; then
        echo "  ${label[$1]}: kiwi_drag.py failed: $(tail -n 1 "$work/$1.kiwi-err")"
        touch "$work/$1.kiwi-failed"
        return 1
    fi
}

# echo_once TAG RUN: the stand-in replays our first transcript of the shape to the same driver;
# its line in $work/TAG.echo.RUN.
echo_once() {
    [ "$echo_built" -eq 1 ] && [ -e "$work/$1.tr.1" ] || return 1
    ZENKOR_ECHO_TRANSCRIPT="$work/$1.tr.1" "$work/kiwi_drag_pipe" "$work/reply_echo" "$work/$1.zk" \
        "$work/$1.drags" /dev/null > "$work/$1.echo.$2" 2> /dev/null || rm -f "$work/$1.echo.$2"
}

# finish TAG: the best of the runs into $work/TAG.ours, TAG.pinned and TAG.kiwi, and the
# checks that every run of ours gave the same solution lines and no refusals.
finish() {
    local kind files file
    [ -e "$work/$1.failed" ] && return 1
    for kind in ours pinned kiwi echo; do
        files=("$work/$1.$kind."*)
        [ -e "${files[0]}" ] && best "${files[@]}" > "$work/$1.$kind"
    done
    for file in "$work/$1.tr."*; do
        if ! cmp -s "$work/$1.tr.1" "$file"; then
            echo "  ${label[$1]}: ${file##*/} has other solution lines than ${1}.tr.1"
            status=1
        fi
    done
    local refused rejected
    refused=$(field refused "$work/$1.ours")
    rejected=$(field rejected "$work/$1.ours")
    if [ "$refused" != 0 ] || [ "$rejected" != 0 ]; then
        echo "  ${label[$1]}: $refused drags refused, $rejected model lines rejected"
        status=1
    fi
    if [ -f "$work/$1.kiwi" ] && [ "$(field mismatches "$work/$1.kiwi")" != 0 ]; then
        status=1
    fi
}

# A second run with both processes on one CPU shows what crossing between CPUs costs: a drag's
# solution lines come in a few writes, and each one wakes the reader on its CPU.
pin_cpu=""
if [ "${KIWI_PIN:-1}" != 0 ] && command -v taskset > /dev/null 2>&1; then
    pin_cpu=$(taskset -cp $$ 2> /dev/null | sed 's/.*: *//; s/[-,].*//')
    taskset -c "$pin_cpu" true > /dev/null 2>&1 || pin_cpu=""
fi

# ---- the runs ---------------------------------------------------------------------------------
echo "kiwi drag: ours over a pipe against Kiwi ${kiwi_version:-(missing)} in-process; $drags drags per shape," \
    "best median of $repeats runs"
tags=()
for shape in "${shapes[@]}"; do
    tag="${shape%%:*}-${shape#*:}"
    prepare "$tag" "${shape%%:*}" "${shape#*:}"
    tags+=("$tag")
done
scale_tags=()
for n in "${scale[@]}"; do
    prepare "scale-$n" chain "$n"
    scale_tags+=("scale-$n")
done
# A throw-away run first, so that the first shape is not measured on a machine still idling.
"$work/kiwi_drag_pipe" "$program" "$work/${tags[0]:-${scale_tags[0]}}.zk" "$work/${tags[0]:-${scale_tags[0]}}.drags" \
    /dev/null > /dev/null 2>&1
# Round by round, so that a busy spell of the machine spoils one run of each shape at most.
for ((run = 1; run <= repeats; run++)); do
    for tag in "${tags[@]}"; do
        ours_once "$tag" "$run" || continue
        [ -n "$pin_cpu" ] && ours_once "$tag" "$run" pin
        [ "$peer" -eq 1 ] && kiwi_once "$tag" "$run"
        echo_once "$tag" "$run"
    done
    for tag in "${scale_tags[@]}"; do
        ours_once "$tag" "$run" || continue
        [ -n "$pin_cpu" ] && ours_once "$tag" "$run" pin
    done
done
for tag in "${tags[@]}" "${scale_tags[@]}"; do
    finish "$tag"
done

echo
printf "%-11s %6s %7s %10s %10s %10s %11s %10s %10s %9s\n" shape vars moved "ours us" "ours us" "Kiwi us" "Kiwi us" \
    "ours/Kiwi" "ours/Kiwi" agree
printf "%-11s %6s %7s %10s %10s %10s %11s %10s %10s %9s\n" "" "" "(min)" "per drag" "(1 CPU)" "(solve)" "(+read)" \
    "(+read)" "(solve)" ""
for shape in "${shapes[@]}"; do
    tag="${shape%%:*}-${shape#*:}"
    [ -f "$work/$tag.ours" ] || continue
    ours=$(field median_us "$work/$tag.ours")
    solve=-
    read_too=-
    agree=-
    vars=$(awk '{ for (i = 1; i <= NF; i++) if ($i ~ /\./ && !seen[$i]++) n++ } END { print n + 0 }' "$work/$tag.zk")
    if [ -f "$work/$tag.kiwi" ]; then
        solve=$(field solve_median_us "$work/$tag.kiwi")
        read_too=$(field read_median_us "$work/$tag.kiwi")
        agree="$(field agreed "$work/$tag.kiwi")/$(field checked "$work/$tag.kiwi")"
    fi
    pinned=-
    [ -f "$work/$tag.pinned" ] && pinned=$(field median_us "$work/$tag.pinned")
    printf "%-11s %6s %7s %10s %10s %10s %11s %10s %10s %9s\n" "${label[$tag]}" "$vars" \
        "$(field moved_min "$work/$tag.ours")" "$ours" "$pinned" "$solve" "$read_too" \
        "$(ratio "$ours" "$read_too" x)" "$(ratio "$ours" "$solve" x)" "$agree"
done
echo "  (medians; ours: \"val\" written to \"\$\" read, solution lines included, \"1 CPU\" with the"
echo "   driver and the program on CPU ${pin_cpu:-(not run)}; Kiwi: suggestValue + updateVariables, \"+read\" with"
echo "   every variable's value read afterwards; the ratios use the first column of ours; moved: our"
echo "   fewest solution lines in a drag; agree: states, the pre-solve's and each drag's, where"
echo "   every rounded value matched)"
for shape in "${shapes[@]}"; do
    tag="${shape%%:*}-${shape#*:}"
    [ -f "$work/$tag.kiwi" ] || continue
    if [ "$(field mismatches "$work/$tag.kiwi")" != 0 ]; then
        echo "  ${label[$tag]}: $(field mismatches "$work/$tag.kiwi") values differ;" \
            "$(sed -n 's/^first mismatch: //p' "$work/$tag.kiwi" | head -n 1)"
    fi
    dropped=$(field dropped "$work/$tag.ours")
    [ "$dropped" = 0 ] || echo "  ${label[$tag]}: we dropped $dropped formulas as redundant"
done

echo
echo "delivery: the same driver against a stand-in that replays our answers without solving"
echo "(reply_echo.cpp), against what the 0.5x target allows for a whole drag (us per drag)"
printf "%-11s %7s %10s %10s %12s %14s\n" shape moved "ours" delivery "0.5x target" "left for solve"
for shape in "${shapes[@]}"; do
    tag="${shape%%:*}-${shape#*:}"
    [ -f "$work/$tag.ours" ] && [ -f "$work/$tag.echo" ] || continue
    delivery=$(field median_us "$work/$tag.echo")
    budget=- left=-
    if [ -f "$work/$tag.kiwi" ]; then
        budget=$(awk -v k="$(field read_median_us "$work/$tag.kiwi")" 'BEGIN { printf "%.1f", k / 2 }')
        left=$(awk -v b="$budget" -v d="$delivery" 'BEGIN { printf "%.1f", b - d }')
    fi
    printf "%-11s %7s %10s %10s %12s %14s\n" "${label[$tag]}" "$(field moved_min "$work/$tag.ours")" \
        "$(field median_us "$work/$tag.ours")" "$delivery" "$budget" "$left"
done
echo "  (\"left for solve\": the target's time less the delivery, for the solving and the"
echo "   formatting of the lines)"

echo
echo "build: ours = reading the formulas + the first pre-solve; Kiwi = constraint objects +"
echo "adding them (edit variables first) + the first updateVariables (ms)"
printf "%-11s %8s %8s %9s   %9s %8s %8s %9s %10s\n" shape "read" presolve "ours" construct add update "Kiwi" "ours/Kiwi"
for shape in "${shapes[@]}"; do
    tag="${shape%%:*}-${shape#*:}"
    [ -f "$work/$tag.ours" ] || continue
    read_ms=$(field read_ms "$work/$tag.ours")
    pre_ms=$(field presolve_ms "$work/$tag.ours")
    ours_ms=$(awk -v a="$read_ms" -v b="$pre_ms" 'BEGIN { printf "%.3f", a + b }')
    construct=- add=- update=- kiwi_ms=-
    if [ -f "$work/$tag.kiwi" ]; then
        construct=$(field construct_ms "$work/$tag.kiwi")
        add=$(field add_ms "$work/$tag.kiwi")
        update=$(field update_ms "$work/$tag.kiwi")
        kiwi_ms=$(field build_ms "$work/$tag.kiwi")
    fi
    printf "%-11s %8s %8s %9s   %9s %8s %8s %9s %10s\n" "${label[$tag]}" "$read_ms" "$pre_ms" "$ours_ms" \
        "$construct" "$add" "$update" "$kiwi_ms" "$(ratio "$ours_ms" "$kiwi_ms" x)"
done

# ---- the scale series, ours alone -------------------------------------------------------------
echo
echo "scale: chains x0 .. xN, x0 dragged, ours alone"
printf "%8s %10s %8s %12s %14s %14s\n" N "us/drag" moved "ns/moved" "us/drag 1 CPU" "ns/moved 1 CPU"
declare -A per_moved per_moved_pinned
for n in "${scale[@]}"; do
    tag="scale-$n"
    [ -f "$work/$tag.ours" ] || continue
    us=$(field median_us "$work/$tag.ours")
    moved=$(field moved_median "$work/$tag.ours")
    per_moved[$n]=$(awk -v t="$us" -v m="$moved" 'BEGIN { if (m > 0) printf "%.1f", 1000 * t / m; else print "-" }')
    pinned=-
    per_moved_pinned[$n]=-
    if [ -f "$work/$tag.pinned" ]; then
        pinned=$(field median_us "$work/$tag.pinned")
        per_moved_pinned[$n]=$(awk -v t="$pinned" -v m="$moved" 'BEGIN { if (m > 0) printf "%.1f", 1000 * t / m; else print "-" }')
    fi
    printf "%8s %10s %8s %12s %14s %14s\n" "$n" "$us" "$moved" "${per_moved[$n]}" "$pinned" "${per_moved_pinned[$n]}"
    if [ "$moved" -ne $((n + 1)) ]; then
        echo "  N=$n: $moved solution lines per drag, $((n + 1)) variables"
    fi
done
first=${scale[0]}
last=${scale[${#scale[@]}-1]}
echo "cost per moved variable, N=$last vs N=$first: $(ratio "${per_moved[$last]:-}" "${per_moved[$first]:-}" x)" \
    "(target: at most 1.3x); on one CPU: $(ratio "${per_moved_pinned[$last]:-}" "${per_moved_pinned[$first]:-}" x)"
for shape in chain:5000 grid:30 boxes:1000; do
    tag="${shape%%:*}-${shape#*:}"
    [ -f "$work/$tag.ours" ] && [ -f "$work/$tag.kiwi" ] || continue
    echo "ours/Kiwi on ${shape%%:*} ${shape#*:}:" \
        "$(ratio "$(field median_us "$work/$tag.ours")" "$(field read_median_us "$work/$tag.kiwi")" x) (+read)," \
        "$(ratio "$(field median_us "$work/$tag.ours")" "$(field solve_median_us "$work/$tag.kiwi")" x) (solve)" \
        "(target: at most 0.5x)"
done
exit "$status"
