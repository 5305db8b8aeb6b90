#!/usr/bin/env bash
# Drags in-process through the library's typed path, side by side with Kiwi (the Cassowary
# solver of Debian's python3-kiwisolver, the only Kiwi on this machine: its C++ core driven
# from Python).
#
# The shapes are those of kiwi_drag_bench.sh (bench_lib.sh's shared_model), every variable
# moving on each drag: the chain of 5,000, the 30x30 grid, the 1,000 boxes. Ours runs under
# api_drag.cpp, linked with the library: the formulas through zenkor_command, the "new" line
# as zenkor_announce, and each drag timed from zenkor_drag to every changed value copied out
# of zenkor_changes as a double. Kiwi runs kiwi_drag.py: each drag a suggestValue per edit
# variable plus one updateVariables, then every variable's value read ("+read", the figure
# the ratio uses; "solve" without the read). After the pre-solve and after every drag, each of
# our values (the last one seen per variable) must equal Kiwi's, rounded the same way; "agree"
# counts the states where all of them did. The same drags as "val" lines through
# zenkor_command show the text path in-process ("text"), whose solution lines must show the
# typed path's values ("text agree").
#
# Target: ours/Kiwi (+read) at most 0.5x on all three shapes.
#
# Usage: api_drag_bench.sh path/to/zenkor
# The driver is build outputs' bench/api_drag next to the program (made by the bench build);
# without it, it is compiled here against the libzenkor.a next to the program. API_DRAGS
# (default 100) sets the drags per shape, API_REPEATS (default 3) the runs of each, of which
# the least median counts; API_SHAPES (default "chain:5000 grid:30 boxes:1000") the shapes.
# The exit code is nonzero only when our side failed or disagreed with Kiwi.
set -uo pipefail

program=${1:?usage: api_drag_bench.sh path/to/zenkor}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/bench_lib.sh"
drags=${API_DRAGS:-100}
repeats=${API_REPEATS:-3}
read -r -a shapes <<< "${API_SHAPES:-chain:5000 grid:30 boxes:1000}"
status=0

# ---- the driver -------------------------------------------------------------------------------
build=$(cd "$(dirname "$program")" && pwd)
driver="$build/bench/api_drag"
if [ ! -x "$driver" ]; then
    driver="$work/api_drag"
    cxx=${CXX:-c++}
    compile=("$cxx" -O2 -std=c++20 -I"$here/../include" -o "$driver" "$here/api_drag.cpp" "$build/libzenkor.a" -lm)
    if ! "${compile[@]}" > "$work/driver-build.log" 2>&1 && ! "${compile[@]}" -ledit >> "$work/driver-build.log" 2>&1; then
        echo "api_drag_bench.sh: no bench/api_drag next to $program, and api_drag.cpp did not build against" \
            "$build/libzenkor.a; nothing measured:"
        sed -n 1,5p "$work/driver-build.log" | sed 's/^/  /'
        exit 1
    fi
fi

# ---- the peer ---------------------------------------------------------------------------------
python=$(find_kiwi_python)
if [ -z "$python" ]; then
    apt_install_when_root python3-kiwisolver api_drag_bench.sh
    python=$(find_kiwi_python)
fi
peer=0
if [ -n "$python" ]; then
    kiwi_version=$("$python" -c "import kiwisolver; print(kiwisolver.__version__)" 2> /dev/null)
    peer=1
else
    echo "Kiwi (python3-kiwisolver) is missing: peer not measured"
fi

field() {  # KEY FILE -> the word after KEY on the file's first line of "key value" pairs
    awk -v key="$1" 'NR == 1 { for (i = 1; i < NF; i++) if ($i == key) { print $(i + 1); exit } }' "$2"
}
least() {  # KEY FILES... -> the least value of KEY over the files, "-" for none
    local file
    for file in "${@:2}"; do field "$1" "$file"; done | sort -g | awk 'NR == 1 { v = $1 } END { print (NR ? v : "-") }'
}
most() {  # KEY FILES... -> the largest value of KEY over the files, "-" for none
    local file
    for file in "${@:2}"; do field "$1" "$file"; done | sort -g | awk '{ v = $1 } END { print (NR ? v : "-") }'
}
ratio() {  # a b [SUFFIX] -> a/b and SUFFIX, or "-" when either is missing or b is 0
    awk -v a="${1:--}" -v b="${2:--}" -v suffix="${3:-}" 'BEGIN {
        if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.3g%s\n", a / b, suffix }'
}

# ---- the runs ---------------------------------------------------------------------------------
echo "api drag: ours in-process (typed path) against Kiwi ${kiwi_version:-(missing)} from Debian's" \
    "python3-kiwisolver, the only Kiwi on this machine (its C++ core called from Python);"
echo "$drags drags per shape, best median of $repeats runs"
tags=()
for shape in "${shapes[@]}"; do
    tag="${shape%%:*}-${shape#*:}"
    shared_model "${shape%%:*}" "${shape#*:}" > "$work/$tag.zk"
    shared_drags "${shape%%:*}" "$drags" > "$work/$tag.drags"
    tags+=("$tag")
done
# Round by round, so that a busy spell of the machine spoils one run of each shape at most.
for ((run = 1; run <= repeats; run++)); do
    for tag in "${tags[@]}"; do
        [ -e "$work/$tag.failed" ] && continue
        if ! "$driver" "$work/$tag.zk" "$work/$tag.drags" "$work/$tag.tr.$run" > "$work/$tag.ours.$run" 2> "$work/$tag.err"; then
            echo "  $tag: api_drag failed: $(tail -n 1 "$work/$tag.err")"
            touch "$work/$tag.failed"
            status=1
            continue
        fi
        if [ "$run" -gt 1 ] && ! cmp -s "$work/$tag.tr.1" "$work/$tag.tr.$run"; then
            echo "  $tag: run $run changed other values than run 1"
            status=1
        fi
        [ "$peer" -eq 1 ] && [ ! -e "$work/$tag.kiwi-failed" ] || continue
        if ! "$python" "$here/kiwi_drag.py" "$work/$tag.zk" "$work/$tag.drags" "$work/$tag.tr.1" \
            > "$work/$tag.kiwi.$run" 2> "$work/$tag.kiwi-err"; then
            echo "  $tag: kiwi_drag.py failed: $(tail -n 1 "$work/$tag.kiwi-err")"
            rm -f "$work/$tag.kiwi.$run"
            touch "$work/$tag.kiwi-failed"
        fi
    done
done

echo
printf "%-11s %6s %6s %9s %9s %9s %9s %10s %10s %9s %6s\n" shape vars moved "ours us" "text us" \
    "Kiwi us" "Kiwi us" "ours/Kiwi" "ours/Kiwi" agree "text"
printf "%-11s %6s %6s %9s %9s %9s %9s %10s %10s %9s %6s\n" "" "" "" "(typed)" "" "(solve)" "(+read)" \
    "(+read)" "(solve)" "" agree
declare -A result
for tag in "${tags[@]}"; do
    ours_files=("$work/$tag.ours."*)
    [ -e "${ours_files[0]}" ] || continue
    ours=$(least median_us "${ours_files[@]}")
    text=$(least text_median_us "${ours_files[@]}")
    vars=$(awk '{ for (i = 1; i <= NF; i++) if ($i ~ /\./ && !seen[$i]++) n++ } END { print n + 0 }' "$work/$tag.zk")
    solve=- read_too=- agree=-
    kiwi_files=("$work/$tag.kiwi."*)
    if [ -e "${kiwi_files[0]}" ]; then
        solve=$(least solve_median_us "${kiwi_files[@]}")
        read_too=$(least read_median_us "${kiwi_files[@]}")
        agree="$(least agreed "${kiwi_files[@]}")/$(field checked "${kiwi_files[0]}")"
        mismatches=$(most mismatches "${kiwi_files[@]}")
        if [ "$mismatches" != 0 ]; then
            echo "  $tag: $mismatches values differ from Kiwi's;" \
                "$(sed -n 's/^first mismatch: //p' "${kiwi_files[0]}" | head -n 1)"
            status=1
        fi
    fi
    text_agree="$(least text_agreed "${ours_files[@]}")/$(field drags "${ours_files[0]}")"
    [ "$(least text_agreed "${ours_files[@]}")" = "$(field drags "${ours_files[0]}")" ] || status=1
    for key in refused rejected dropped; do
        n=$(most "$key" "${ours_files[@]}")
        if [ "$n" != 0 ]; then
            echo "  $tag: $key $n"
            status=1
        fi
    done
    result[$tag]=$(ratio "$ours" "$read_too" x)
    printf "%-11s %6s %6s %9s %9s %9s %9s %10s %10s %9s %6s\n" "${tag/-/ }" "$vars" \
        "$(field moved_min "${ours_files[0]}")" "$ours" "$text" "$solve" "$read_too" "${result[$tag]}" \
        "$(ratio "$ours" "$solve" x)" "$agree" "$text_agree"
done
echo "  (medians per drag; ours: zenkor_drag + the changed values read from zenkor_changes;"
echo "   text: the \"val\" line through zenkor_command, its solution lines included; Kiwi:"
echo "   suggestValue + updateVariables, \"+read\" with every variable's value read afterwards;"
echo "   moved: our fewest changed values in a drag; agree: states, the pre-solve's and each"
echo "   drag's, where every rounded value matched Kiwi's; text agree: drags whose solution"
echo "   lines showed the typed values)"

echo
echo "build (ms): ours = the formulas through zenkor_command + the announcement's pre-solve;"
echo "Kiwi = constraint objects + adding them + the first updateVariables"
printf "%-11s %9s %9s %9s %9s %10s\n" shape "read" presolve "ours" "Kiwi" "ours/Kiwi"
for tag in "${tags[@]}"; do
    ours_files=("$work/$tag.ours."*)
    [ -e "${ours_files[0]}" ] || continue
    read_ms=$(least read_ms "${ours_files[@]}")
    pre_ms=$(least presolve_ms "${ours_files[@]}")
    ours_ms=$(awk -v a="$read_ms" -v b="$pre_ms" 'BEGIN { printf "%.3f", a + b }')
    kiwi_ms=-
    kiwi_files=("$work/$tag.kiwi."*)
    [ -e "${kiwi_files[0]}" ] && kiwi_ms=$(least build_ms "${kiwi_files[@]}")
    printf "%-11s %9s %9s %9s %9s %10s\n" "${tag/-/ }" "$read_ms" "$pre_ms" "$ours_ms" "$kiwi_ms" \
        "$(ratio "$ours_ms" "$kiwi_ms" x)"
done

echo
for tag in "${tags[@]}"; do
    [ -n "${result[$tag]:-}" ] && echo "ours/Kiwi in-process on ${tag/-/ }: ${result[$tag]} (+read) (target: at most 0.5x)"
done
exit "$status"
