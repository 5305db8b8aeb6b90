#!/usr/bin/env bash
# Drags from Python: the in-process module's Solver.drag against kiwisolver (the Cassowary
# solver of python3-kiwisolver), both in one Python process, both returning the changed values
# to Python as a dict (python_drag.py).
#
# The shapes and drags are kiwi_drag_bench.sh's (bench_lib.sh's shared_model and shared_drags),
# every variable moving on each drag: the chain of 5,000, the 30x30 grid and the 1,000 boxes.
# Each side's time is the median per drag, the least of the runs; after the pre-solve and after
# every drag, every value of ours, rounded, must equal Kiwi's ("agree" counts those states).
#
# Target: ours/Kiwi at most 1.0x on all three.
#
# Usage: python_drag_bench.sh path/to/zenkor
# The module's extension is taken from $ZENKOR_NATIVE_DIR, else from clients/python in the
# program's build folder. PYTHON_DRAGS (default 100) sets the drags per shape, PYTHON_REPEATS
# (default 3) the runs, PYTHON_SHAPES (default "chain:5000 grid:30 boxes:1000") the shapes. Kiwi
# comes from Debian's python3-kiwisolver, installed here when missing and possible. Without the
# module or Kiwi nothing is measured (a line says why); the exit code is nonzero only when our
# side failed or disagreed with Kiwi.
set -uo pipefail

program=${1:?usage: python_drag_bench.sh path/to/zenkor}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/bench_lib.sh"
drags=${PYTHON_DRAGS:-100}
repeats=${PYTHON_REPEATS:-3}
read -r -a shapes <<< "${PYTHON_SHAPES:-chain:5000 grid:30 boxes:1000}"
native=${ZENKOR_NATIVE_DIR:-$(cd "$(dirname "$program")" && pwd)/clients/python}
export ZENKOR_NATIVE_DIR=$native
export PYTHONPATH="$here/../clients/python${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONDONTWRITEBYTECODE=1

# ---- an interpreter that has both ----------------------------------------------------------
# The module is built for the python3 on the PATH; Debian's kiwisolver lies in
# /usr/lib/python3/dist-packages, which only Debian's interpreter searches. One of the same
# Python version loads both (the extensions of one version share their ABI).
find_python() {
    local candidate
    for candidate in "$(command -v python3 2> /dev/null)" /usr/bin/python3 /usr/local/bin/python3; do
        [ -n "$candidate" ] && [ -x "$candidate" ] || continue
        if "$candidate" -c "import kiwisolver, zenkor_native" > /dev/null 2>&1; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}
python=$(find_python)
if [ -z "$python" ] && ! /usr/bin/python3 -c "import kiwisolver" > /dev/null 2>&1 &&
    ! python3 -c "import kiwisolver" > /dev/null 2>&1; then
    apt_install_when_root python3-kiwisolver python_drag_bench.sh
    python=$(find_python)
fi
if [ -z "$python" ]; then
    echo "python drag: not measured: no python3 imports both kiwisolver and zenkor_native:"
    for candidate in "$(command -v python3 2> /dev/null)" /usr/bin/python3; do
        [ -x "$candidate" ] || continue
        "$candidate" -c "import kiwisolver" > /dev/null 2>&1 || echo "  $candidate: no kiwisolver (Debian python3-kiwisolver)"
        "$candidate" -c "import zenkor_native" 2>&1 > /dev/null | tail -n 1 | sed "s|^|  $candidate: |"
    done
    exit 0
fi
version=$("$python" -c "import kiwisolver, platform; print(kiwisolver.__version__, platform.python_version())")

# ---- the models ----------------------------------------------------------------------------
models=()
for shape in "${shapes[@]}"; do
    kind=${shape%%:*} n=${shape#*:}
    file="$work/$kind-$n"
    if ! shared_model "$kind" "$n" > "$file.zk"; then
        echo "python drag: no shape $kind"
        exit 1
    fi
    shared_drags "$kind" "$drags" > "$file.drags"
    models+=("$shape=$file.zk=$file.drags")
done

# ---- the runs ------------------------------------------------------------------------------
echo "python drag: zenkor_native's drag against kiwisolver ${version% *} in $python (Python ${version#* });" \
    "$drags drags per shape, best median of $repeats runs"
if ! "$python" "$here/python_drag.py" "$repeats" "${models[@]}" > "$work/out" 2> "$work/err"; then
    echo "  python_drag.py failed:"
    tail -n 5 "$work/err" | sed 's/^/    /'
    exit 1
fi

field() {  # KEY LINE -> the word after KEY
    awk -v key="$1" '{ for (i = 2; i < NF; i++) if ($i == key) { print $(i + 1); exit } }' <<< "$2"
}
status=0
printf "%-11s %6s %7s %10s %10s %10s %9s\n" shape vars moved "ours us" "Kiwi us" "ours/Kiwi" agree
while read -r line; do
    case "$line" in *" first mismatch: "*) continue ;; esac
    label=${line%% *}
    ours=$(field ours_us "$line") kiwi_us=$(field kiwi_us "$line")
    ratio=$(awk -v a="$ours" -v b="$kiwi_us" 'BEGIN { if (b > 0) printf "%.3gx", a / b; else print "-" }')
    printf "%-11s %6s %7s %10s %10s %10s %9s\n" "${label/:/ }" "$(field vars "$line")" \
        "$(field moved "$line")" "$ours" "$kiwi_us" "$ratio" \
        "$(field agreed "$line")/$(field checked "$line")"
    echo "$label $ratio" >> "$work/ratios"
    [ "$(field mismatches "$line")" = 0 ] || status=1
done < "$work/out"
echo "  (medians per drag; ours: Solver.drag, the announce and the drag on the typed path and the"
echo "   dict of changed values; Kiwi: suggestValue per edit variable + updateVariables + a dict of"
echo "   every variable's value; moved: our fewest changed values in a drag; agree: states, the"
echo "   pre-solve's and each drag's, where every rounded value matched)"
sed -n 's/ first mismatch: /: values differ; first: /p' "$work/out" | sed 's/^/  /'
while read -r label ratio; do
    echo "ours/Kiwi from Python on ${label/:/ }: $ratio (target: at most 1.0x)"
done < "$work/ratios"
exit "$status"
