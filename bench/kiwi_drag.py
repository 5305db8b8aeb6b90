#!/usr/bin/env python3
"""Kiwi's side of the drag benchmark (kiwi_drag_bench.sh).

Usage: kiwi_drag.py MODEL DRAGS [TRANSCRIPT]

MODEL is the same command file that our program reads: its linear "add" lines
("add 1 a.v -1 b.v = 10", with "=", ">=" or "<=") become required Kiwi constraints, and its
"new" line names the dragged variables, which become edit variables of strength strong, added
to the solver before the constraints. DRAGS holds the "val" lines; each drag is a suggestValue
per edit variable followed by one updateVariables.

Timed, with time.perf_counter_ns and the garbage collector off:
  build: making the Variable and Constraint objects ("construct"), then a new Solver with its
  edit variables and constraints added ("add"), then the first updateVariables ("update");
  each drag: suggestValue + updateVariables ("solve"), and the same followed by reading the
  value of every variable into a list ("solve+read").

TRANSCRIPT, when given, is kiwi_drag_pipe's record of our program's solution lines. Ours writes
only the variables whose value changed, so the last value seen per variable is kept (every
variable starts at 0); after the pre-solve and after each drag, every variable is compared
with Kiwi's value rounded the same way (to an integer, half away from zero).

Prints one line of "key value" pairs:
  kiwi drags <d> vars <n> constraints <n> solve_median_us <t> read_median_us <t>
       construct_ms <t> add_ms <t> update_ms <t> build_ms <t> checked <k> agreed <k>
       mismatches <m>
and, when something disagreed, a line "first mismatch: ..." naming the first difference.
"""
import gc
import math
import re
import sys
import time

import kiwisolver as kiwi

ADD = re.compile(r"^add\d*\s")


def parse_model(path):
    """The model's linear formulas as (terms, op, constant) and the names on its "new" line."""
    formulas, dragged = [], []
    with open(path) as model:
        for number, line in enumerate(model, 1):
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if ADD.match(line):
                words = words[1:]
                if len(words) < 4 or len(words) % 2 != 0 or words[-2] not in ("=", ">=", "<="):
                    raise SystemExit(f"kiwi_drag.py: {path}:{number}: not a linear formula: {line.strip()}")
                terms = [(float(words[i]), words[i + 1]) for i in range(0, len(words) - 2, 2)]
                formulas.append((terms, words[-2], float(words[-1])))
            elif words[0] == "new":
                dragged = words[1:]
            else:
                raise SystemExit(f"kiwi_drag.py: {path}:{number}: not understood here: {line.strip()}")
    if not dragged:
        raise SystemExit(f"kiwi_drag.py: {path} has no \"new\" line")
    return formulas, dragged


def parse_drags(path, count):
    drags = []
    with open(path) as lines:
        for line in lines:
            words = line.split()
            if not words:
                continue
            if words[0] != "val" or len(words) != count + 1:
                raise SystemExit(f"kiwi_drag.py: not a drag of {count} values: {line.strip()}")
            drags.append([float(w) for w in words[1:]])
    return drags


def rounded(value):
    """Half away from zero, as our solution lines round (a little slack for float noise)."""
    whole = math.floor(abs(value) + 0.5 + 1e-7)
    return whole if value >= 0 else -whole


def upper_median(values):
    """The middle value, the upper of the two middle ones for an even count (as kiwi_drag_pipe)."""
    return sorted(values)[len(values) // 2]


def parse_transcript(path):
    """[(label, [(name, value), ...]), ...]: the pre-solve first, then one entry per drag."""
    sections = []
    with open(path) as lines:
        for line in lines:
            if line.startswith("# "):
                sections.append((line[2:].strip(), []))
            elif line.startswith("~"):
                name, value = line[1:].split()
                sections[-1][1].append((name, int(value)))
    return sections


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit("usage: kiwi_drag.py MODEL DRAGS [TRANSCRIPT]")
    formulas, dragged = parse_model(sys.argv[1])
    drags = parse_drags(sys.argv[2], len(dragged))

    gc.collect()
    gc.disable()
    ns = time.perf_counter_ns

    # ---- build ----
    t0 = ns()
    variables = {}
    for terms, _, _ in formulas:
        for _, name in terms:
            if name not in variables:
                variables[name] = kiwi.Variable(name)
    for name in dragged:
        if name not in variables:
            variables[name] = kiwi.Variable(name)
    constraints = []
    for terms, op, constant in formulas:
        expression = sum((coefficient * variables[name] for coefficient, name in terms[1:]),
                         terms[0][0] * variables[terms[0][1]])
        if op == "=":
            constraints.append(expression == constant)
        elif op == ">=":
            constraints.append(expression >= constant)
        else:
            constraints.append(expression <= constant)
    t1 = ns()
    solver = kiwi.Solver()
    edits = [variables[name] for name in dragged]
    for edit in edits:
        solver.addEditVariable(edit, "strong")
    for constraint in constraints:
        solver.addConstraint(constraint)
    t2 = ns()
    solver.updateVariables()
    t3 = ns()

    names = list(variables)
    every = [variables[name] for name in names]
    snapshots = [[v.value() for v in every]]

    # ---- drags ----
    solve_us, read_us = [], []
    suggest = solver.suggestValue
    update = solver.updateVariables
    for values in drags:
        start = ns()
        for edit, value in zip(edits, values):
            suggest(edit, value)
        update()
        solved = ns()
        snapshot = [v.value() for v in every]
        done = ns()
        solve_us.append((solved - start) / 1000)
        read_us.append((done - start) / 1000)
        snapshots.append(snapshot)
    gc.enable()

    # ---- agreement with our program's solution lines ----
    checked = agreed = mismatches = 0
    first = None
    if len(sys.argv) == 4:
        sections = parse_transcript(sys.argv[3])
        ours = {name: 0 for name in names}
        for (label, lines), snapshot in zip(sections, snapshots):
            for name, value in lines:
                ours[name] = value
            checked += 1
            bad = 0
            for name, value in zip(names, snapshot):
                theirs = rounded(value)
                if ours[name] != theirs:
                    bad += 1
                    if first is None:
                        first = f"after {label}: {name} is {ours[name]} here, {theirs} in Kiwi ({value:.6g})"
            extra = [name for name in ours if name not in variables]
            if extra and first is None:
                first = f"after {label}: {extra[0]} is not a variable of the model"
            bad += len(extra)
            mismatches += bad
            if bad == 0:
                agreed += 1
        if len(sections) != len(snapshots) and first is None:
            first = f"the transcript has {len(sections)} sections, Kiwi {len(snapshots)} states"
            mismatches += 1

    print(f"kiwi drags {len(drags)} vars {len(names)} constraints {len(constraints)}"
          f" solve_median_us {upper_median(solve_us):.1f} read_median_us {upper_median(read_us):.1f}"
          f" construct_ms {(t1 - t0) / 1e6:.3f} add_ms {(t2 - t1) / 1e6:.3f} update_ms {(t3 - t2) / 1e6:.3f}"
          f" build_ms {(t3 - t0) / 1e6:.3f} checked {checked} agreed {agreed} mismatches {mismatches}")
    if first is not None:
        print(f"first mismatch: {first}")


if __name__ == "__main__":
    main()
