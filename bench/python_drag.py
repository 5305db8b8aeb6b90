#!/usr/bin/env python3
"""Both sides of the Python drag benchmark (python_drag_bench.sh), in one Python process.

Usage: python_drag.py REPEATS LABEL=MODEL=DRAGS ...

MODEL and DRAGS are files as kiwi_drag_bench.sh makes them, read with kiwi_drag.py's parse_model
and parse_drags: linear "add" lines and a "new" line naming the dragged variables, and the
"val" lines of the drags.

Ours: a zenkor_native.Solver reads the "add" lines, then new() runs the pre-solve; each drag is
one Solver.drag(dict), which announces and drags on the typed path and returns the changed
values as a dict. Kiwi: every formula a required constraint, the dragged variables edit
variables of strength strong (as in kiwi_drag.py); each drag is a suggestValue per edit variable
and one updateVariables, then a dict of every variable's value (in these shapes every variable
moves on every drag). Both return the changed values to Python, and both are timed with
time.perf_counter_ns and the garbage collector off.

A run builds both solvers afresh and makes the drags on each; of REPEATS runs the least median
counts (a busy machine only ever slows a run down). After the pre-solve and after every drag of
every run, each variable's value on our side (the pre-solve's listing, then the last value
each drag gave) must equal Kiwi's, both rounded to whole units as kiwi_drag.py rounds.

Prints one line per model:
  LABEL vars <n> moved <fewest changed values of a drag> ours_us <median> kiwi_us <median>
        checked <states> agreed <states> mismatches <values>
and, when something disagreed, "LABEL first mismatch: ..." naming the first difference.
"""
import gc
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import kiwisolver as kiwi  # noqa: E402
import zenkor_native  # noqa: E402
from kiwi_drag import parse_drags, parse_model, rounded, upper_median  # noqa: E402


def read_adds(path):
    with open(path) as model:
        return [line.rstrip("\n") for line in model if line.startswith("add")]


def run_ours(adds, dragged, drags):
    """One run of ours: the times of the drags (us), the states (name -> value) after the
    pre-solve and after each drag, and the fewest values a drag changed."""
    z = zenkor_native.Solver()
    try:
        for line in adds:
            z.command(line)
        z.new(*dragged)
        state = z.values()
        states = [dict(state)]
        given = [dict(zip(dragged, values)) for values in drags]
        drag = z.drag
        ns = time.perf_counter_ns
        times, results = [], []
        gc.collect()
        gc.disable()
        try:
            for values in given:
                start = ns()
                changed = drag(values)
                done = ns()
                times.append((done - start) / 1000)
                # Kept, as Kiwi's are: neither side frees the last result inside the timing.
                results.append(changed)
        finally:
            gc.enable()
        for changed in results:
            state.update(changed)
            states.append(dict(state))
        return times, states, min(len(changed) for changed in results)
    finally:
        z.close()


def run_kiwi(formulas, dragged, drags):
    """One run of Kiwi: the times of the drags (us) and the states after the first
    updateVariables and after each drag."""
    variables = {}
    for terms, _, _ in formulas:
        for _, name in terms:
            variables.setdefault(name, kiwi.Variable(name))
    for name in dragged:
        variables.setdefault(name, kiwi.Variable(name))
    solver = kiwi.Solver()
    edits = [variables[name] for name in dragged]
    for edit in edits:
        solver.addEditVariable(edit, "strong")
    for terms, op, constant in formulas:
        expression = sum((c * variables[name] for c, name in terms[1:]),
                         terms[0][0] * variables[terms[0][1]])
        solver.addConstraint(expression == constant if op == "=" else
                             expression >= constant if op == ">=" else expression <= constant)
    solver.updateVariables()
    pairs = list(variables.items())
    states = [{name: v.value() for name, v in pairs}]
    suggest, update = solver.suggestValue, solver.updateVariables
    ns = time.perf_counter_ns
    times = []
    gc.collect()
    gc.disable()
    try:
        for values in drags:
            start = ns()
            for edit, value in zip(edits, values):
                suggest(edit, value)
            update()
            state = {name: v.value() for name, v in pairs}
            done = ns()
            times.append((done - start) / 1000)
            states.append(state)
    finally:
        gc.enable()
    return times, states


def compare(ours, theirs):
    """(states that agreed, values that differed, the first difference or None)."""
    agreed = mismatches = 0
    first = None
    for step, (mine, kiwis) in enumerate(zip(ours, theirs)):
        bad = 0
        for name in kiwis.keys() | mine.keys():
            a = rounded(mine[name]) if name in mine else None
            b = rounded(kiwis[name]) if name in kiwis else None
            if a != b:
                bad += 1
                if first is None:
                    label = "the pre-solve" if step == 0 else f"drag {step}"
                    first = f"after {label}: {name} is {a} here, {b} in Kiwi"
        mismatches += bad
        agreed += bad == 0
    if len(ours) != len(theirs) and first is None:
        first = f"{len(ours)} states here, {len(theirs)} in Kiwi"
        mismatches += 1
    return agreed, mismatches, first


def main():
    if len(sys.argv) < 3:
        raise SystemExit("usage: python_drag.py REPEATS LABEL=MODEL=DRAGS ...")
    repeats = int(sys.argv[1])
    for argument in sys.argv[2:]:
        label, path, drags_path = argument.split("=")
        formulas, dragged = parse_model(path)
        adds = read_adds(path)
        drags = parse_drags(drags_path, len(dragged))
        ours_us, kiwi_us, moved = [], [], []
        checked = agreed = mismatches = 0
        first = None
        for _ in range(repeats):
            times, ours, fewest = run_ours(adds, dragged, drags)
            ours_us.append(upper_median(times))
            moved.append(fewest)
            times, theirs = run_kiwi(formulas, dragged, drags)
            kiwi_us.append(upper_median(times))
            good, bad, where = compare(ours, theirs)
            checked += len(theirs)
            agreed += good
            mismatches += bad
            first = first or where
        print(f"{label} vars {len(ours[0])} moved {min(moved)} ours_us {min(ours_us):.1f}"
              f" kiwi_us {min(kiwi_us):.1f} checked {checked} agreed {agreed}"
              f" mismatches {mismatches}", flush=True)
        if first:
            print(f"{label} first mismatch: {first}", flush=True)


if __name__ == "__main__":
    main()
