#!/usr/bin/env python3
"""Random models that have a solution by construction, and the check of our program's answers
to them (consistent_bench.sh runs both).

Usage:
  consistent_models.py generate [--count N] [--seed S] [--kinds K,K,...] DIR
  consistent_models.py check [-v] LABEL=DIR [LABEL=DIR ...]

generate writes N command files per kind, DIR/<kind>/NNN.zk. Each model is drawn from a
solution: the solution is chosen first and every formula is made to hold at it. The file sets
the start values near the solution ("set" lines), adds the formulas, runs the pre-solve with a
"new" line, drags once ("new" and "val", to values a solution of the model allows) and ends
with "listvalues". Model NNN of a kind depends only on the seed, the kind and NNN. The kinds:
  square    k linear equations in k unknowns (2 <= k <= 6), 2 or 3 terms each, coefficients
            -3..3, a nonzero determinant, the solution at integers; the drag gives an
            unrelated variable a value or a variable of the system its own solution value
  under     k linear equations in k+1..k+3 unknowns of full row rank; one unknown is dragged
            to another integer, and the equations keep full row rank without it, so the other
            unknowns can follow
  triangle  q0 pinned at integers by "P=", three "R=" distances (three decimals) between the
            corners; a free corner is dragged to where the triangle, turned about q0 by 3 to
            15 degrees, puts it
  quad      a convex quadrilateral q0..q3, q0 pinned, its four sides and one diagonal; a free
            corner is dragged as for the triangle
  layout    a row of boxes on a page (widths, gaps of at least some size, margins), captions
            centred over spans of the row, boxes of width equations centred under spans, and
            sometimes a title centred on the page; a row box edge is dragged to where a second
            arrangement of the row has it

check reads, in each DIR, every <kind>/NNN.zk with the program's output NNN.out next to it,
and prints per kind how many models were solved under each LABEL. A model is solved when the
program answered every line, every "new" and "val" replied 0, and every formula holds at the
values "listvalues" printed at the end. Those values are rounded to whole units, so a formula
holds within what rounding can move it: a linear formula sum c_i x_i (=, >= or <=) K within
0.5 * sum |c_i|, a distance within 0.5 * (|ux| + |uy|) for each end that is not pinned to
integers (u the unit vector between the ends), each plus SLACK for the solver's own tolerance.
With -v the failed models are listed with their reason.
"""
import math
import os
import random
import re
import sys
from fractions import Fraction

KINDS = ("square", "under", "triangle", "quad", "layout")
SLACK = 0.05          # beyond rounding: the solver's epsilon (0.005) with room to spare
PERTURB = 5           # start values lie up to this far from the solution, per variable


# ---- linear algebra over the rationals ---------------------------------------------------------

def rank(rows):
    """Rank of a matrix given as a list of rows of numbers (exact elimination)."""
    m = [[Fraction(v) for v in row] for row in rows]
    r = 0
    cols = len(m[0]) if m else 0
    for c in range(cols):
        pivot = next((i for i in range(r, len(m)) if m[i][c] != 0), None)
        if pivot is None:
            continue
        m[r], m[pivot] = m[pivot], m[r]
        for i in range(r + 1, len(m)):
            f = m[i][c] / m[r][c]
            if f:
                m[i] = [a - f * b for a, b in zip(m[i], m[r])]
        r += 1
    return r


def linear_system(rng, equations, unknowns):
    """Coefficient rows of `equations` equations in `unknowns` unknowns, 2 or 3 terms each,
    coefficients in -3..3 without 0, every unknown used, of full row rank."""
    while True:
        rows = []
        for _ in range(equations):
            row = [0] * unknowns
            for j in rng.sample(range(unknowns), min(unknowns, rng.choice((2, 3)))):
                row[j] = rng.choice((-3, -2, -1, 1, 2, 3))
            rows.append(row)
        used = all(any(row[j] for row in rows) for j in range(unknowns))
        if used and rank(rows) == equations:
            return rows


def linear_line(terms, op, constant):
    """An "add" line of weight 0 for the terms [(coefficient, name)]."""
    body = " ".join(f"{num(c)} {name}" for c, name in terms)
    return f"add {body} {op} {num(constant)}"


def num(v):
    """A number as the command language reads it: integers bare, others with three decimals."""
    if float(v) == int(v):
        return str(int(v))
    return f"{v:.3f}".rstrip("0").rstrip(".")


def start_lines(rng, solution):
    """"set" lines that put every variable up to PERTURB from its solution value, at integers."""
    return [f"set {name} {round(value) + rng.randint(-PERTURB, PERTURB)}"
            for name, value in solution.items()]


# ---- the kinds ---------------------------------------------------------------------------------

def square_model(rng):
    k = rng.randint(2, 6)
    rows = linear_system(rng, k, k)
    names = [f"x{j}.v" for j in range(k)]
    solution = {n: rng.randint(-40, 40) for n in names}
    lines = [f"# {k} equations in {k} unknowns"] + start_lines(rng, solution)
    for row in rows:
        terms = [(c, names[j]) for j, c in enumerate(row) if c]
        lines.append(linear_line(terms, "=", sum(c * solution[n] for c, n in terms)))
    if rng.random() < 0.5:
        lines += ["new z.v", "val 5"]
    else:
        name = rng.choice(names)
        lines += [f"new {name}", f"val {solution[name]}"]
    return lines


def under_model(rng):
    k = rng.randint(2, 5)
    m = k + rng.randint(1, 3)
    while True:
        rows = linear_system(rng, k, m)
        # an unknown whose column can go without losing rank: the others can follow any value
        free = [j for j in range(m) if rank([row[:j] + row[j + 1:] for row in rows]) == k]
        if free:
            break
    names = [f"x{j}.v" for j in range(m)]
    solution = {n: rng.randint(-40, 40) for n in names}
    lines = [f"# {k} equations in {m} unknowns"] + start_lines(rng, solution)
    for row in rows:
        terms = [(c, names[j]) for j, c in enumerate(row) if c]
        lines.append(linear_line(terms, "=", sum(c * solution[n] for c, n in terms)))
    name = names[rng.choice(free)]
    offset = rng.choice((-1, 1)) * rng.randint(1, 10)
    lines += [f"new {name}", f"val {solution[name] + offset}"]
    return lines


def intersect(c0, r0, c1, r1, near):
    """The crossing of the circles (c0, r0) and (c1, r1) nearer to `near`, None if none."""
    dx, dy = c1[0] - c0[0], c1[1] - c0[1]
    d = math.hypot(dx, dy)
    a = (r0 * r0 - r1 * r1 + d * d) / (2 * d)
    h2 = r0 * r0 - a * a
    if d == 0 or h2 < 0:
        return None
    h = math.sqrt(h2)
    mx, my = c0[0] + a * dx / d, c0[1] + a * dy / d
    both = [(mx - h * dy / d, my + h * dx / d), (mx + h * dy / d, my - h * dx / d)]
    return min(both, key=lambda p: math.dist(p, near))


def min_angle(points):
    """The smallest interior angle, in degrees, of the polygon of these corners."""
    n = len(points)
    angles = []
    for i in range(n):
        a, b, c = points[i - 1], points[i], points[(i + 1) % n]
        u = (a[0] - b[0], a[1] - b[1])
        v = (c[0] - b[0], c[1] - b[1])
        cos = (u[0] * v[0] + u[1] * v[1]) / (math.hypot(*u) * math.hypot(*v))
        angles.append(math.degrees(math.acos(max(-1.0, min(1.0, cos)))))
    return min(angles)


def polygon(rng, corners, least_angle):
    """A convex polygon of `corners` corners around the origin, its angles at least
    `least_angle` degrees and its corners at least 30 apart, the first corner moved to
    integers somewhere near the origin."""
    while True:
        turns = sorted(rng.uniform(0, 2 * math.pi) for _ in range(corners))
        points = [(r * math.cos(t), r * math.sin(t))
                  for t, r in ((t, rng.uniform(40, 90)) for t in turns)]
        if min_angle(points) < least_angle or min(
                math.dist(p, q) for i, p in enumerate(points) for q in points[:i]) < 30:
            continue
        cross = [(points[(i + 1) % corners][0] - points[i][0])
                 * (points[(i + 2) % corners][1] - points[(i + 1) % corners][1])
                 - (points[(i + 1) % corners][1] - points[i][1])
                 * (points[(i + 2) % corners][0] - points[(i + 1) % corners][0])
                 for i in range(corners)]
        if all(c > 0 for c in cross):
            break
    target = (rng.randint(-60, 60), rng.randint(-60, 60))
    shift = (target[0] - points[0][0], target[1] - points[0][1])
    return [target] + [(x + shift[0], y + shift[1]) for x, y in points[1:]]


def rigid_model(rng, corners, links, build):
    """A model of points q0..q(n-1): q0 pinned, the distances `links` (pairs (i, j), written
    "add qi R= d qj") at three decimals. `build(q0, d, near)` lays the corners out again from
    the rounded distances, so the formulas hold exactly at the solution. A free corner is
    dragged to where the solution, turned about q0, puts it."""
    while True:
        drawn = polygon(rng, corners, 30 if corners == 4 else 25)
        d = {(i, j): round(math.dist(drawn[i], drawn[j]), 3) for i, j in links}
        d.update({(j, i): v for (i, j), v in list(d.items())})
        exact = build(drawn[0], d, drawn)
        if exact is not None and max(math.dist(p, q) for p, q in zip(exact, drawn)) < 1:
            break
    solution = {}
    for i, (x, y) in enumerate(exact[1:], 1):
        solution[f"q{i}.x"], solution[f"q{i}.y"] = x, y
    x0, y0 = exact[0]
    lines = [f"# {corners} corners, {len(links)} distances"] + start_lines(rng, solution)
    lines.append(f"add q0 P= {num(x0)} {num(y0)}")
    lines += [f"add q{i} R= {d[i, j]:.3f} q{j}" for i, j in links]
    turn = math.radians(rng.choice((-1, 1)) * rng.uniform(3, 15))
    j = rng.randint(1, corners - 1)
    dx, dy = exact[j][0] - x0, exact[j][1] - y0
    tx = x0 + dx * math.cos(turn) - dy * math.sin(turn)
    ty = y0 + dx * math.sin(turn) + dy * math.cos(turn)
    lines += [f"new q{j}.x q{j}.y", f"val {tx:.3f} {ty:.3f}"]
    return lines


def first_side(q0, d, near):
    """q1 at its distance from the pinned q0, in the direction of its place near the solution."""
    t = math.atan2(near[1][1] - q0[1], near[1][0] - q0[0])
    return (q0[0] + d[0, 1] * math.cos(t), q0[1] + d[0, 1] * math.sin(t))


def triangle_model(rng):
    def build(q0, d, near):
        q1 = first_side(q0, d, near)
        q2 = intersect(q0, d[0, 2], q1, d[1, 2], near[2])
        return None if q2 is None else [q0, q1, q2]
    return rigid_model(rng, 3, [(1, 0), (2, 1), (0, 2)], build)


def quad_model(rng):
    if rng.random() < 0.5:      # diagonal q0-q2: triangles q0 q1 q2 and q0 q2 q3
        diagonal = (2, 0)

        def build(q0, d, near):
            q1 = first_side(q0, d, near)
            q2 = intersect(q0, d[0, 2], q1, d[1, 2], near[2])
            q3 = q2 and intersect(q0, d[0, 3], q2, d[2, 3], near[3])
            return None if q3 is None else [q0, q1, q2, q3]
    else:                       # diagonal q1-q3: triangles q0 q1 q3 and q1 q2 q3
        diagonal = (3, 1)

        def build(q0, d, near):
            q1 = first_side(q0, d, near)
            q3 = intersect(q0, d[0, 3], q1, d[1, 3], near[3])
            q2 = q3 and intersect(q1, d[1, 2], q3, d[2, 3], near[2])
            return None if q2 is None else [q0, q1, q2, q3]
    return rigid_model(rng, 4, [(1, 0), (2, 1), (3, 2), (0, 3), diagonal], build)


def layout_model(rng):
    n = rng.randint(2, 5)
    widths = [rng.randint(20, 60) for _ in range(n)]
    gaps = [rng.randint(5, 15) for _ in range(n - 1)]
    margin = rng.randint(0, 20)
    room = rng.randint(10, 80)                      # what the row can move within the page
    page = 2 * margin + sum(widths) + sum(gaps) + room
    spans = [tuple(sorted(rng.sample(range(n), 2))) if rng.random() < 0.7 else (i, i)
             for i in (rng.randrange(n) for _ in range(rng.randint(1, 3)))]
    captions = spans[:rng.randint(1, len(spans))]
    under = [(span, rng.randint(10, 30)) for span in spans[len(captions):]]
    title = rng.randint(20, 60) if rng.random() < 0.5 else None

    def arrange():
        """Values of every variable: the row's spare room spread over its n + 1 slots."""
        cuts = sorted(rng.randint(0, room) for _ in range(n))
        extra = [b - a for a, b in zip([0] + cuts, cuts + [room])]
        v, x = {}, margin + extra[0]
        for i in range(n):
            v[f"b{i}.l"], v[f"b{i}.r"] = x, x + widths[i]
            x += widths[i] + (gaps[i] + extra[i + 1] if i < n - 1 else 0)
        for k, (i, j) in enumerate(captions):
            v[f"c{k}.x"] = (v[f"b{i}.l"] + v[f"b{j}.r"]) / 2
        for k, ((i, j), w) in enumerate(under):
            centre = (v[f"b{i}.l"] + v[f"b{j}.r"]) / 2
            v[f"d{k}.l"], v[f"d{k}.r"] = centre - w / 2, centre + w / 2
        if title is not None:
            v["t.l"], v["t.r"] = (page - title) / 2, (page + title) / 2
        return v

    solution = arrange()
    row = [f"b{i}.{side}" for i in range(n) for side in "lr"]
    while True:
        other = arrange()
        moved = [e for e in row if other[e] != solution[e]]
        if moved:
            break
    lines = [f"# {n} boxes on a page {page} wide"] + start_lines(rng, solution)
    lines.append(linear_line([(1, "b0.l")], ">=", margin))
    lines.append(linear_line([(1, f"b{n - 1}.r")], "<=", page - margin))
    for i in range(n):
        lines.append(linear_line([(1, f"b{i}.r"), (-1, f"b{i}.l")], "=", widths[i]))
    for i in range(n - 1):
        lines.append(linear_line([(1, f"b{i + 1}.l"), (-1, f"b{i}.r")], ">=", gaps[i]))
    for k, (i, j) in enumerate(captions):
        lines.append(linear_line([(1, f"c{k}.x"), (-0.5, f"b{i}.l"), (-0.5, f"b{j}.r")], "=", 0))
    for k, ((i, j), w) in enumerate(under):
        lines.append(linear_line([(1, f"d{k}.r"), (-1, f"d{k}.l")], "=", w))
        lines.append(linear_line([(1, f"d{k}.l"), (1, f"d{k}.r"),
                                  (-1, f"b{i}.l"), (-1, f"b{j}.r")], "=", 0))
        lines.append(linear_line([(1, f"d{k}.l")], ">=", 0))
        lines.append(linear_line([(1, f"d{k}.r")], "<=", page))
    if title is not None:
        lines.append(linear_line([(1, "t.r"), (-1, "t.l")], "=", title))
        lines.append(linear_line([(1, "t.l"), (1, "t.r")], "=", page))
    edge = rng.choice(moved)
    lines += [f"new {edge}", f"val {num(other[edge])}"]
    return lines


MAKERS = {"square": square_model, "under": under_model, "triangle": triangle_model,
          "quad": quad_model, "layout": layout_model}


def generate(directory, count, seed, kinds):
    for kind in kinds:
        os.makedirs(os.path.join(directory, kind), exist_ok=True)
        for i in range(count):
            rng = random.Random(f"{seed}:{kind}:{i}")
            lines = MAKERS[kind](rng) + ["listvalues"]
            with open(os.path.join(directory, kind, f"{i:03d}.zk"), "w") as f:
                f.write("\n".join(lines) + "\n")


# ---- the check ---------------------------------------------------------------------------------

LINEAR = re.compile(r"^add ((?:\S+ \S+ )+)(=|>=|<=) (\S+)$")
POINT = re.compile(r"^add (\w+) P= (\S+) (\S+)$")
CIRCLE = re.compile(r"^add (\w+) R= (\S+) (\w+)$")
VALUE = re.compile(r"^(\S+) (\S*)\[([^]|]*)(?:\|[^]]*)?\]$")


def read_formulas(lines):
    """The formulas of a model's "add" lines, as tuples the check evaluates."""
    formulas = []
    for line in lines:
        if m := LINEAR.match(line):
            words = m.group(1).split()
            terms = [(float(c), n) for c, n in zip(words[0::2], words[1::2])]
            formulas.append(("linear", terms, m.group(2), float(m.group(3)), line))
        elif m := POINT.match(line):
            formulas.append(("point", m.group(1), float(m.group(2)), float(m.group(3)), line))
        elif m := CIRCLE.match(line):
            formulas.append(("circle", m.group(1), float(m.group(2)), m.group(3), line))
        elif line.startswith("add"):
            raise ValueError(f"a formula the check does not know: {line}")
    return formulas


def miss(formula, values, pinned):
    """How far the formula misses at the values beyond what rounding allows (<= 0: it holds)."""
    kind = formula[0]
    if kind == "linear":
        _, terms, op, constant, _ = formula
        lhs = sum(c * values[n] for c, n in terms)
        tolerance = 0.5 * sum(abs(c) for c, _ in terms) + SLACK
        off = {"=": abs(lhs - constant), ">=": constant - lhs, "<=": lhs - constant}[op]
        return off - tolerance
    if kind == "point":
        _, p, x, y, _ = formula
        return max(abs(values[p + ".x"] - x), abs(values[p + ".y"] - y)) - 0.5 - SLACK
    _, p, radius, q, _ = formula
    dx, dy = values[p + ".x"] - values[q + ".x"], values[p + ".y"] - values[q + ".y"]
    distance = math.hypot(dx, dy)
    spread = (abs(dx) + abs(dy)) / distance if distance else math.sqrt(2)
    loose = sum(1 for point in (p, q) if point not in pinned)
    return abs(distance - radius) - 0.5 * spread * loose - SLACK


def verdict(model_lines, output_lines):
    """None when the model was solved, else a short reason."""
    replies, listing = [], {}
    for line in output_lines:
        if line.startswith("$ "):
            replies.append(int(line[2:]))
        elif (m := VALUE.match(line)) and not line.startswith("~"):
            value = m.group(2) if m.group(2) else m.group(3)
            listing.setdefault(len(replies), {})[m.group(1)] = float(value)
    if len(replies) < len(model_lines):
        return "cut short"
    for line, reply in zip(model_lines, replies):
        word = line.split(" ", 1)[0]
        if word.startswith("add") and reply < 1:
            return f"add {reply}"
        if word == "new" and reply != 0:
            return f"new {reply}"
        if word == "val" and reply != 0:
            return f"val {reply}"
    last = max(i for i, line in enumerate(model_lines) if line == "listvalues")
    values = listing.get(last, {})      # the lines between the replies of the line before and it
    formulas = read_formulas(model_lines)
    pinned = {f[1] for f in formulas
              if f[0] == "point" and f[2] == int(f[2]) and f[3] == int(f[3])}
    worst = None
    for formula in formulas:
        try:
            off = miss(formula, values, pinned)
        except KeyError as e:
            return f"no value of {e.args[0]}"
        if off > 0 and (worst is None or off > worst[0]):
            worst = (off, formula[-1])
    if worst:
        return f"formula off by {worst[0]:.2f}: {worst[1]}"
    return None


def check(labelled, verbose):
    """Prints a line per kind with the share solved under each label, then the reasons of the
    failures per kind and label (with verbose, every failed model)."""
    columns = [item.partition("=")[::2] for item in labelled]
    kinds = [k for k in KINDS if os.path.isdir(os.path.join(columns[0][1], k))]
    width = 24
    print(f"{'kind':<10}" + "".join(f"{label:>{width}}" for label, _ in columns))
    notes = []
    for kind in kinds:
        cells = []
        for label, directory in columns:
            folder = os.path.join(directory, kind)
            models = sorted(f for f in os.listdir(folder) if f.endswith(".zk"))
            solved, reasons, failed = 0, {}, []
            for name in models:
                path = os.path.join(folder, name)
                with open(path) as f:
                    model = f.read().splitlines()
                output = []
                if os.path.exists(path[:-3] + ".out"):
                    with open(path[:-3] + ".out") as f:
                        output = f.read().splitlines()
                why = verdict(model, output)
                if why is None:
                    solved += 1
                    continue
                short = why.split(" by ")[0].split(":")[0]
                reasons[short] = reasons.get(short, 0) + 1
                failed.append(f"    {kind}/{name}: {why}")
            share = 100.0 * solved / len(models) if models else 0.0
            cells.append(f"{solved}/{len(models)} {share:5.1f}%")
            if reasons:
                listed = ", ".join(f"{r} x{c}" for r, c in sorted(reasons.items()))
                notes.append(f"  {kind}, {label}: {listed}")
                if verbose:
                    notes += failed
        print(f"{kind:<10}" + "".join(f"{c:>{width}}" for c in cells))
    if notes:
        print("failures:")
        print("\n".join(notes))


def main(argv):
    if len(argv) >= 2 and argv[1] == "generate":
        args, count, seed, kinds = argv[2:], 200, 1, list(KINDS)
        while len(args) > 1:
            flag, value = args[0], args[1]
            if flag == "--count":
                count = int(value)
            elif flag == "--seed":
                seed = int(value)
            elif flag == "--kinds":
                kinds = [k for k in value.split(",") if k]
            else:
                break
            args = args[2:]
        if len(args) != 1 or any(k not in MAKERS for k in kinds):
            sys.exit(__doc__)
        generate(args[0], count, seed, kinds)
    elif len(argv) >= 3 and argv[1] == "check":
        verbose = "-v" in argv[2:]
        labelled = [a for a in argv[2:] if a != "-v"]
        if not labelled or any("=" not in a for a in labelled):
            sys.exit(__doc__)
        check(labelled, verbose)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
