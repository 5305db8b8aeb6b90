#!/usr/bin/env bash
# One drag of a strip truss, against SolveSpace's solver library as a peer.
#
# The model: points p0..p(N-1), N = triangles + 2, in two rows: pK at ((K / 2) * 30, 0) for even
# K and at ((K / 2) * 30 + 15, 20) for odd K. Every point is held at its distance from the next
# one (25) and from the one after (30) by R= formulas, so every three consecutive points are a
# rigid triangle; p0 is pinned by "add p0 P= 0 0", so the truss can only turn about p0. The last
# point is dragged ("new" on its two coordinates, then one "val X Y") to where turning the truss
# about p0 by a small angle puts it, so that an exact solution exists: every point turned by
# that angle.
#
# Ours: the time of the drag from writing its "val" line to reading its "$" reply, solution
# lines included, from a driver that keeps the program open on a pair of pipes (pipe_drag.cpp);
# the search time and pops of the drag from the program's own "-t" output (a run of its own on
# a file), and the values it holds after the drag (listvalues). The peer (slvs_truss.c) builds
# the same truss in a workplane, puts the last point at the same place with its two parameters
# dragged, and runs one full Slvs_Solve. The library's drag only favours the dragged
# parameters, so its last point ends short of the place; a second solve holds the last point's
# x at the place (no freedom is left then) and ends on the exact turn. The agreement is taken
# against that solve.
#
# Targets: our drag at most 0.1x the time of the peer's drag; ours and the peer's held solve
# agree on every point within 1 unit.
#
# Usage: truss_bench.sh path/to/zenkor
# TRUSS_TRIANGLES (default 500) sets the size, TRUSS_DEGREES (default 3) the angle of the turn,
# TRUSS_REPEATS (default 3) the runs of each side, of which the least time counts, and
# TRUSS_TIMEOUT (default 600) the seconds a run may take. The peer is built from libslvs1-dev,
# installed here when missing and possible. The exit code is nonzero only when our program or
# the driver failed; a drag the program refuses is reported, not failed.
set -uo pipefail

program=${1:?usage: truss_bench.sh path/to/zenkor}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/bench_lib.sh"
triangles=${TRUSS_TRIANGLES:-500}
degrees=${TRUSS_DEGREES:-3}
repeats=${TRUSS_REPEATS:-3}
limit=${TRUSS_TIMEOUT:-600}
n=$((triangles + 2))
last=$((n - 1))
status=0
runner=()
command -v timeout > /dev/null 2>&1 && runner=(timeout "$limit")

# ---- the peer ---------------------------------------------------------------------------------
build_slvs_peer slvs_truss truss_bench.sh

# ---- the pipe driver --------------------------------------------------------------------------
build_pipe_drag truss_bench.sh "the drag over a pipe"

# ---- the model --------------------------------------------------------------------------------
# The exact turn: every point of the truss turned about p0, one "name x y" line a point.
awk -v n="$n" -v deg="$degrees" 'BEGIN {
    t = deg * atan2(0, -1) / 180; c = cos(t); s = sin(t);
    for (k = 0; k < n; k++) {
        x = int(k / 2) * 30 + (k % 2) * 15; y = (k % 2) * 20;
        printf "p%d %.9f %.9f\n", k, x * c - y * s, x * s + y * c;
    }
}' > "$work/exact"
read -r _ target_x target_y < <(tail -n 1 "$work/exact")
awk -v n="$n" 'BEGIN {
    for (k = 0; k < n; k++) printf "set p%d.x %d\nset p%d.y %d\n", k, int(k / 2) * 30 + (k % 2) * 15, k, (k % 2) * 20;
    print "add p0 P= 0 0";
    for (k = 0; k + 1 < n; k++) printf "add p%d R= 25 p%d\n", k + 1, k;
    for (k = 0; k + 2 < n; k++) printf "add p%d R= 30 p%d\n", k + 2, k;
    printf "new p%d.x p%d.y\n", n - 1, n - 1;
}' > "$work/model.zk"
model_lines=$(wc -l < "$work/model.zk")

field() {  # KEY FILE -> the word after KEY on the file's first line of "key value" pairs
    awk -v key="$1" 'NR == 1 { for (i = 1; i < NF; i++) if ($i == key) { print $(i + 1); exit } }' "$2"
}
least() {  # the smallest number of the input, "-" for none
    sort -g | awk 'NR == 1 { v = $1 } END { print (NR ? v : "-") }'
}
ratio() {  # a b [SUFFIX] -> a/b and SUFFIX, or "-" when either is missing or b is 0
    awk -v a="${1:--}" -v b="${2:--}" -v suffix="${3:-}" 'BEGIN {
        if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.3g%s\n", a / b, suffix }'
}
# furthest A B -> "distance point" of the two point files ("name x y" lines) where they lie
# furthest apart, "- -" when a point of A is missing from B
furthest() {
    awk 'NR == FNR { x[$1] = $2; y[$1] = $3; next }
        { if (!($1 in x)) { missing = 1; exit }
          d = sqrt(($2 - x[$1]) ^ 2 + ($3 - y[$1]) ^ 2); if (d >= worst) { worst = d; at = $1 } }
        END { if (missing || at == "") print "- -"; else printf "%.3g %s\n", worst, at }' "$2" "$1"
}

echo "truss: $triangles triangles ($n points, $((2 * n - 3)) distances), p0 pinned, p$last dragged to" \
    "($target_x, $target_y), the truss turned by $degrees degrees; least of $repeats runs"

# ---- ours: the search and the values ----------------------------------------------------------
{
    cat "$work/model.zk"
    echo "val $target_x $target_y"
    echo "listvalues"
} > "$work/drag.zk"
reply=- search_us=- pops=-
search_times=()
for ((run = 1; run <= repeats; run++)); do
    "${runner[@]}" "$program" -t < "$work/drag.zk" > "$work/out" 2> "$work/err"
    rc=$?
    if [ "$rc" -ne 0 ]; then
        report_failure "$program" "$rc"
        status=1
        break
    fi
    # Replies are counted: the drag's is the one after the model's, the listing's the next.
    read -r reply spent pops < <(awk -v drag="$((model_lines + 1))" '
        /^Starting: Time:/ { start = $3 }
        /^Endergebnis: Time:/ { spent = $3 - start }
        /^Number of pops: / { popped = $4 }
        /^\$ / { if (++replies == drag) { printf "%s %s %s\n", $2, spent, popped; exit } }' "$work/out")
    search_times+=("$spent")
done
search_us=$(printf "%s\n" "${search_times[@]}" | grep . | least)
if [ "$status" -eq 0 ]; then
    awk -v listing="$((model_lines + 2))" '
        /^\$ / { replies++; next }
        replies == listing - 1 && match($0, /^p[0-9]+\.[xy] \[?-?[0-9.e+]+/) {
            split(substr($0, 1, RLENGTH), part, " "); sub(/^\[/, "", part[2])
            name = part[1]; axis = substr(name, length(name)); name = substr(name, 1, length(name) - 2)
            if (!(name in seen)) { seen[name] = 1; order[++count] = name }
            value[name, axis] = part[2]
        }
        END { for (i = 1; i <= count; i++) print order[i], value[order[i], "x"], value[order[i], "y"] }' \
        "$work/out" > "$work/ours"
fi

# ---- ours: the drag over a pipe ---------------------------------------------------------------
pipe_times=()
pipe_refused=-
if [ "$pipe" -eq 1 ] && [ "$status" -eq 0 ]; then
    for ((run = 1; run <= repeats; run++)); do
        if "${runner[@]}" "$work/pipe_drag" "$program" "$work/model.zk" 1 "$target_x" "$target_y" 0 0 \
            > "$work/pipe" 2> "$work/pipe-err"; then
            pipe_times+=("$(field median_us "$work/pipe")")
            pipe_refused=$(field refused "$work/pipe")
            setup_s=$(field setup_s "$work/pipe")
        else
            echo "  pipe_drag failed: $(grep -v -e '^ZENKOR' -e 'hat immer Recht' "$work/pipe-err" | tail -n 1)"
            status=1
            break
        fi
    done
fi
pipe_us=$(printf "%s\n" "${pipe_times[@]}" | grep . | least)

# ---- the peer -----------------------------------------------------------------------------------
peer_drag_us=-
if [ "$peer" -eq 1 ]; then
    for mode in drag pin; do
        if "${runner[@]}" "$work/slvs_truss" "$mode" "$n" 30 20 "$target_x" "$target_y" "$repeats" \
            > "$work/slvs-$mode.out" 2> "$work/slvs-$mode.err"; then
            sed 1d "$work/slvs-$mode.out" > "$work/slvs-$mode"
            head -n 1 "$work/slvs-$mode.out" > "$work/slvs-$mode.line"
        else
            echo "  slvs_truss $mode failed: $(tail -n 1 "$work/slvs-$mode.err")"
        fi
    done
    [ "$(field result "$work/slvs-drag.line" 2> /dev/null)" = 0 ] && peer_drag_us=$(field solve_us "$work/slvs-drag.line")
fi

# ---- the report -------------------------------------------------------------------------------
result_text() {
    case "$1" in
        0) echo okay ;; 1) echo inconsistent ;; 2) echo "did not converge" ;;
        3) echo "too many unknowns" ;; *) echo "code $1" ;;
    esac
}
echo
case "$reply" in
    0) echo "ours: the drag was solved (\$ 0)" ;;
    -) echo "ours: no reply to the drag was read" ;;
    *) echo "ours: the drag was REFUSED (\$ $reply): no solution found, the truss stays where it was" ;;
esac
echo "  drag over the pipe: ${pipe_us} us (\"val\" written to \"\$\" read; model and pre-solve ${setup_s:--} s)"
[ "$pipe_refused" != - ] && [ "$pipe_refused" != 0 ] && echo "  (refused over the pipe too)"
echo "  search (-t): ${search_us} us, ${pops} pops"
if [ "$peer" -eq 1 ]; then
    for mode in drag pin; do
        [ -s "$work/slvs-$mode.line" ] || continue
        what="last point dragged"
        [ "$mode" = pin ] && what="last point's x held"
        code=$(field result "$work/slvs-$mode.line")
        echo "slvs ($what): result $code ($(result_text "$code")), $(field params "$work/slvs-$mode.line") unknowns," \
            "solve $(field solve_us "$work/slvs-$mode.line") us, residual $(field residual "$work/slvs-$mode.line")," \
            "last point $(field dragged_off "$work/slvs-$mode.line") from the place"
    done
fi

echo "largest distance between the same point (and which point):"
compare() {  # LABEL A B
    [ -s "$2" ] && [ -s "$3" ] || return 0
    read -r distance at < <(furthest "$2" "$3")
    printf "  %-32s %10s  %s\n" "$1" "$distance" "$at"
}
compare "ours vs the exact turn" "$work/exact" "$work/ours"
compare "slvs dragged vs the exact turn" "$work/exact" "$work/slvs-drag"
compare "slvs held vs the exact turn" "$work/exact" "$work/slvs-pin"
compare "ours vs slvs dragged" "$work/slvs-drag" "$work/ours"

agree=-
agree_text="not measured"
if [ -s "$work/ours" ] && [ -s "$work/slvs-pin" ]; then
    read -r distance at < <(furthest "$work/slvs-pin" "$work/ours")
    agree=$(awk -v d="$distance" 'BEGIN { print (d != "-" && d + 0 <= 1) ? "yes" : "no" }')
    agree_text="$agree (largest distance $distance, at $at)"
fi
time_ratio=$(ratio "$pipe_us" "$peer_drag_us" x)
[ "$reply" != 0 ] && [ "$time_ratio" != - ] && time_ratio="$time_ratio, but the drag was refused"
echo "ours/slvs time of the drag: $time_ratio (target: at most 0.1x the peer's time)"
echo "ours and slvs (last point held) agree on every point within 1 unit: $agree_text (target: yes)"
exit "$status"
