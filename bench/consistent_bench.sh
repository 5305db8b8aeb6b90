#!/usr/bin/env bash
# The share of random models with a solution that the program solves. consistent_models.py
# draws N models of each kind (square and underdetermined linear systems, triangles and
# quadrilaterals of distances, page layouts with centring equations), each made to hold at a
# solution chosen first and started near it; each is run through the program once with the
# default settings and once with "set simultaneous 0" as its first line (cycles solved one
# formula at a time, as before the simultaneous solve). A model counts as solved when its "new"
# and "val" lines reply 0 and every formula holds, within rounding, at the values listed at the
# end. A program without the setting (it replies -10, or takes the name for a variable) runs
# each model once, and only the default column is printed.
#
# Target: at least 99% of each kind solved with the default settings.
#
# Usage: consistent_bench.sh path/to/zenkor
# CONSISTENT_MODELS (default 200) sets the models per kind, CONSISTENT_SEED (default 1) the
# seed, CONSISTENT_KINDS (default all: square,under,triangle,quad,layout) the kinds,
# CONSISTENT_VERBOSE=1 lists every failed model, CONSISTENT_KEEP=dir keeps the models and the
# outputs there. Exits 0 unless the program is missing: the figures are a report.
set -uo pipefail

program=${1:?usage: consistent_bench.sh path/to/zenkor}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
count=${CONSISTENT_MODELS:-200}
seed=${CONSISTENT_SEED:-1}
kinds=${CONSISTENT_KINDS:-square,under,triangle,quad,layout}
if [ ! -x "$program" ]; then
    echo "consistent_bench.sh: $program is missing" >&2
    exit 1
fi
if [ -n "${CONSISTENT_KEEP:-}" ]; then
    work=$CONSISTENT_KEEP
    rm -rf "$work/default" "$work/off"
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

python3 "$here/consistent_models.py" generate --count "$count" --seed "$seed" --kinds "$kinds" \
    "$work/default" || { echo "consistent_bench.sh: the generator failed"; exit 0; }

# Does the program know the setting? Without it the line replies -10, or sets a variable of
# that name, which the listing then shows.
probe=$(printf 'set simultaneous 0\nlistvalues\n' | "$program" 2> /dev/null)
if printf '%s\n' "$probe" | grep -q -e '^\$ -10' -e '^simultaneous '; then
    setting=0
else
    setting=1
fi

# run DIR: every DIR/<kind>/NNN.zk through the program into NNN.out (5 s at most each)
run() {
    local model
    for model in "$1"/*/*.zk; do
        timeout 5 "$program" < "$model" > "${model%.zk}.out" 2> /dev/null
    done
}

start=$EPOCHREALTIME
run "$work/default"
columns=("default=$work/default")
if [ "$setting" -eq 1 ]; then
    for folder in "$work/default"/*/; do
        kind=$(basename "$folder")
        mkdir -p "$work/off/$kind"
        for model in "$folder"*.zk; do
            { echo "set simultaneous 0"; cat "$model"; } > "$work/off/$kind/$(basename "$model")"
        done
    done
    run "$work/off"
    columns+=("simultaneous 0=$work/off")
fi
took=$(awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.1f", e - s }')

echo "consistent models: $count per kind, seed $seed, runs took ${took} s"
if [ "$setting" -eq 0 ]; then
    echo "(the program has no setting \"simultaneous\": each model runs once, with the defaults)"
fi
flag=()
[ "${CONSISTENT_VERBOSE:-0}" = 1 ] && flag=(-v)
python3 "$here/consistent_models.py" check "${flag[@]}" "${columns[@]}" ||
    echo "consistent_bench.sh: the check failed"
echo "target: at least 99% of each kind solved"
exit 0
