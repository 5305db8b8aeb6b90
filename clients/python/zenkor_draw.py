#!/usr/bin/env python3
"""Draw a solved model as an SVG picture.

    zenkor_draw.py [-o OUT.svg] [--frames PATTERN] [--zenkor PROGRAM] MODEL.zk

Runs the command file MODEL.zk through the solver, line by line, and draws the model as it
stands at the end: every point (a pair of variables p.x and p.y) as a dot with its name, every
distance formula "P R= r Q" as a link from P to Q labelled with its radius (and, when one end
is fixed, as the circle that the other end moves on), every point equality "P= " as a ring
round each of its points (or a square pin where a point is tied to two numbers), and a
point's bounds as a dashed box when all four sides are finite (a box of no height or no width
is the slot the point slides in). Formulas of other kinds are not drawn.

--frames PATTERN also writes one picture after every line that solved ("val" lines), named
by PATTERN with the frame number, as in "drag-%02d.svg": a sequence of drags as a film strip.

The picture shows the model solved: after the last line a "new" of a point's coordinates runs
the pre-solve, when formulas or values changed since the last one (or the model has no "new"
line at all), and does nothing otherwise. A model without points is not drawn: that is said
on standard error, and the exit status is 1. Labels that would cover one another, a dot, the
title or the scale bar are moved to the first free place round their mark. A scale bar at
the bottom left shows a length of 1, 2 or 5 times a power of ten in the model's units.

Picture coordinates: the drawn shapes sit in one group whose transform maps the model's
coordinates (y upwards) to the page, so their attributes hold model values; the name labels
are outside that group, in page coordinates. Standard library only.
"""

import argparse
import math
import os
import sys
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zenkor  # noqa: E402

WIDTH = 480             # page width in pixels
MARGIN = 36             # pixels around the drawing
DOT = 3.5               # dot radius in pixels
RING = 7                # coincidence ring radius in pixels
PIN = 5                 # half the side of a pin square in pixels
INFINITE = 1e7          # bounds at or beyond this are open
FONT = 12               # label font size in pixels; radius labels are 11, the title 13
CHAR = 0.62             # the width of a character in the font size, a generous guess
BAR = 0.25              # the scale bar is at most this part of the drawing's width

# Line widths and dashes in pixels; the shapes of the model group get them divided by the
# group's scale, since their coordinates are the model's.
MODEL_STYLE = {
    "link": "stroke: #333; stroke-width: {1.6}",
    "alternative": "stroke-dasharray: {6} {3}",
    "locus": "fill: none; stroke: #9ab; stroke-width: {1}; stroke-dasharray: {4} {3}",
    "coincide": "fill: none; stroke: #c0392b; stroke-width: {1.4}",
    "pin": "fill: none; stroke: #c0392b; stroke-width: {1.4}",
    "bounds": "fill: #e8c547; fill-opacity: 0.15; stroke: #b8860b; stroke-width: {1.5}; "
              "stroke-dasharray: {5} {3}",
    "point": "fill: #1f4e9a",
}
PAGE_STYLE = """
text { font-family: sans-serif; font-size: 12px; fill: #222; }
.radius { fill: #555; font-size: 11px; }
.title { font-size: 13px; fill: #555; }
.scalebar path { fill: none; stroke: #333; stroke-width: 1.2; }
.scalebar text { font-size: 11px; fill: #333; }
"""


def style(scale):
    """The style sheet of a picture whose model group has the given scale."""
    rules = []
    for css, rule in MODEL_STYLE.items():
        parts = rule.split("{")
        text = parts[0]
        for part in parts[1:]:
            pixels, rest = part.split("}", 1)
            text += f"{float(pixels) / scale:.4g}" + rest
        rules.append(f".{css} {{ {text}; }}")
    return "\n" + "\n".join(rules) + PAGE_STYLE


def fmt(value):
    """A coordinate for the SVG text: at most three decimals."""
    text = f"{value:.3f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def point_of(xname, yname):
    """The point that two coordinate names form: 'b' for b.x and b.y, else 'b.x/q.y'."""
    if xname.endswith(".x") and yname.endswith(".y") and xname[:-2] == yname[:-2]:
        return xname[:-2]
    return f"{xname}/{yname}"


def is_number(word):
    try:
        float(word)
        return True
    except ValueError:
        return False


def read_shapes(listing):
    """The drawable formulas of a formula listing (lines of the command language):
    a list of (kind, alternative, terms) with kind "R=" or "P=" and the terms as words."""
    shapes = []
    for line in listing:
        words = line.split()
        if not words or not words[0].startswith("add"):
            continue
        alternative = words[0] == "add|"
        body = words[1:]
        for op in ("R=", "P="):
            if op in body and body.index(op) == 2:
                shapes.append((op, alternative, body[:2] + body[3:]))
    return shapes


def text_box(x, y, text, size):
    """The box (left, top, right, bottom) that a text with its baseline at x, y covers."""
    return (x, y - 0.8 * size, x + CHAR * size * len(text), y + 0.25 * size)


def overlap(a, b):
    """The area that two boxes share."""
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    return w * h if w > 0 and h > 0 else 0.0


class Labels:
    """Places labels one by one on a page, each at the first of its candidate places that
    covers nothing placed before and stays on the page; where every one does, at the one
    that covers least."""

    def __init__(self, width, height):
        self.page = (0, 0, width, height)
        self.taken = []                    # boxes of labels, dots, title and scale bar

    def block(self, box):
        self.taken.append(box)

    def place(self, text, size, candidates):
        """Returns the x, y of the baseline chosen among `candidates`, functions of the
        label's box width giving an x, y each."""
        width = CHAR * size * len(text)
        best = None
        for candidate in candidates:
            x, y = candidate(width)
            box = text_box(x, y, text, size)
            covered = sum(overlap(box, other) for other in self.taken)
            inside = overlap(box, self.page)
            cost = covered + (width * 1.05 * size - inside)
            if best is None or cost < best[0] - 1e-9:
                best = (cost, x, y, box)
            if cost <= 1e-9:
                break
        _, x, y, box = best
        self.taken.append(box)
        return x, y


def around(px, py, gap, size, rows=4):
    """Candidate places of a label round a mark at px, py: above right first, then below
    right, above left, below left, and then rows further up and down on the right."""
    ascent = 0.8 * size
    places = [lambda w: (px + gap, py - gap),
              lambda w: (px + gap, py + gap + ascent),
              lambda w: (px - gap - w, py - gap),
              lambda w: (px - gap - w, py + gap + ascent)]
    step = 1.1 * size
    for row in range(1, rows + 1):
        places.append(lambda w, row=row: (px + gap, py - gap - row * step))
        places.append(lambda w, row=row: (px + gap, py + gap + ascent + row * step))
        places.append(lambda w, row=row: (px - gap - w, py - gap - row * step))
        places.append(lambda w, row=row: (px - gap - w, py + gap + ascent + row * step))
    return places


def bar_length(scale):
    """The length the scale bar shows: the largest of 1, 2 or 5 times a power of ten whose
    bar fits in BAR of the drawing's width."""
    most = BAR * (WIDTH - 2 * MARGIN) / scale
    power = 10.0 ** math.floor(math.log10(most))
    for step in (5, 2, 1):
        if step * power <= most * (1 + 1e-9):
            return step * power
    return power


class Model:
    """The values and bounds of the variables and the drawable formulas of a solver."""

    def __init__(self, variables, listing):
        self.vars = variables
        self.shapes = read_shapes(listing)

    def value(self, word):
        return float(word) if is_number(word) else self.vars[word].value

    def fixed(self, word):
        if is_number(word):
            return True
        v = self.vars.get(word)
        return v is not None and v.high - v.low < 1e-6

    def points(self):
        """name -> (x, y, x variable, y variable) for every shown pair p.x, p.y."""
        result = {}
        for var in self.vars:
            if var.endswith(".x") and var[:-2] + ".y" in self.vars:
                p = var[:-2]
                result[p] = (self.vars[var].value, self.vars[p + ".y"].value, var, p + ".y")
        return result


def draw(model, title=""):
    """The SVG text of a model."""
    links, loci, rings, pins, boxes = [], [], [], [], []
    for op, alternative, t in model.shapes:
        if op == "R=":
            (px, py, r, qx, qy) = t
            p = (model.value(px), model.value(py))
            q = (model.value(qx), model.value(qy))
            radius = model.value(r)
            label = r if is_number(r) else f"{r} {fmt(radius)}"
            links.append((p, q, label, alternative))
            if model.fixed(qx) and model.fixed(qy):
                loci.append((q, radius))
            elif model.fixed(px) and model.fixed(py):
                loci.append((p, radius))
        else:
            (px, py, qx, qy) = t
            p = (model.value(px), model.value(py))
            if is_number(qx):
                pins.append((float(qx), float(qy)))
            else:
                rings.append(p)
                rings.append((model.value(qx), model.value(qy)))
    points = model.points()
    for name, (_, _, xv, yv) in points.items():
        bx, by = model.vars[xv], model.vars[yv]
        sides = (bx.low, bx.high, by.low, by.high)
        if all(abs(s) < INFINITE for s in sides) and (bx.high - bx.low > 1e-6
                                                       or by.high - by.low > 1e-6):
            boxes.append(sides)

    # The extent of everything drawn, in model coordinates.
    xs = [x for x, _, _, _ in points.values()] + [x for x, _ in pins]
    ys = [y for _, y, _, _ in points.values()] + [y for _, y in pins]
    for (cx, cy), r in loci:
        xs += [cx - r, cx + r]
        ys += [cy - r, cy + r]
    for x0, x1, y0, y1 in boxes:
        xs += [x0, x1]
        ys += [y0, y1]
    if not xs:
        xs, ys = [0.0], [0.0]
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    span = max(x1 - x0, y1 - y0, 1.0)
    scale = (WIDTH - 2 * MARGIN) / span
    height = math.ceil((y1 - y0) * scale + 2 * MARGIN + 20)
    ox = MARGIN + ((WIDTH - 2 * MARGIN) - (x1 - x0) * scale) / 2 - x0 * scale
    oy = height - MARGIN + y0 * scale

    def page(x, y):
        return ox + x * scale, oy - y * scale

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{height}" '
           f'viewBox="0 0 {WIDTH} {height}">',
           f"<style>{style(scale)}</style>",
           f'<rect width="{WIDTH}" height="{height}" fill="white"/>']
    if title:
        out.append(f'<text class="title" x="8" y="16">{escape(title)}</text>')
    # The scale in full: three decimals would move a large model's shapes off their labels.
    exact = f"{scale:.10f}".rstrip("0").rstrip(".")
    out.append(f'<g class="model" transform="matrix({exact} 0 0 -{exact} '
               f'{fmt(ox)} {fmt(oy)})">')
    for bx0, bx1, by0, by1 in boxes:
        out.append(f'<path class="bounds" d="M {fmt(bx0)} {fmt(by0)} H {fmt(bx1)} '
                   f'V {fmt(by1)} H {fmt(bx0)} Z"/>')
    for (cx, cy), r in loci:
        out.append(f'<circle class="locus" cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}"/>')
    for (p, q, _, alternative) in links:
        css = "link alternative" if alternative else "link"
        out.append(f'<line class="{css}" x1="{fmt(p[0])}" y1="{fmt(p[1])}" '
                   f'x2="{fmt(q[0])}" y2="{fmt(q[1])}"/>')
    for x, y in rings:
        out.append(f'<circle class="coincide" cx="{fmt(x)}" cy="{fmt(y)}" '
                   f'r="{fmt(RING / scale)}"/>')
    for x, y in pins:
        h = float(fmt(PIN / scale))       # so that x - h and 2h keep the centre
        out.append(f'<rect class="pin" x="{fmt(x - h)}" y="{fmt(y - h)}" '
                   f'width="{fmt(2 * h)}" height="{fmt(2 * h)}"/>')
    for name, (x, y, _, _) in points.items():
        out.append(f'<circle class="point" id="point-{escape(name)}" cx="{fmt(x)}" '
                   f'cy="{fmt(y)}" r="{fmt(DOT / scale)}"/>')
    out.append("</g>")

    # The scale bar, a bracket on the bottom margin with its length in model units.
    length = bar_length(scale)
    bx0, by = 12, height - 12
    bx1 = bx0 + length * scale
    out.append(f'<g class="scalebar"><path d="M {fmt(bx0)} {fmt(by - 5)} V {fmt(by)} '
               f'H {fmt(bx1)} V {fmt(by - 5)}"/>'
               f'<text x="{fmt(bx1 + 5)}" y="{fmt(by)}">{fmt(length)}</text></g>')

    # The labels, names first and then radii, each where it covers no other text nor a dot.
    labels = Labels(WIDTH, height)
    if title:
        labels.block(text_box(8, 16, title, 13))
    labels.block((bx0, by - 6, bx1, by + 1))
    labels.block(text_box(bx1 + 5, by, fmt(length), 11))
    for x, y, _, _ in points.values():
        px, py = page(x, y)
        labels.block((px - DOT, py - DOT, px + DOT, py + DOT))
    for name, (x, y, _, _) in points.items():
        lx, ly = labels.place(name, FONT, around(*page(x, y), 6, FONT))
        out.append(f'<text class="label" x="{fmt(lx)}" y="{fmt(ly)}">{escape(name)}</text>')
    for (p, q, label, _) in links:
        mx, my = page((p[0] + q[0]) / 2, (p[1] + q[1]) / 2)
        lx, ly = labels.place(label, 11, around(mx, my, 4, 11))
        out.append(f'<text class="radius" x="{fmt(lx)}" y="{fmt(ly)}">'
                   f"{escape(label)}</text>")
    out.append("</svg>")
    return "\n".join(out) + "\n"


def snapshot(solver):
    return Model(solver.variables(), solver.formulas())


class NoPoints(Exception):
    """The model has no point to draw."""


def run(model_path, out_path, frames=None, program=None):
    """Run a model and write its picture (and the frames); returns the paths written.
    Raises NoPoints, and writes nothing, when the model has no points."""
    pictures = []                          # (path, svg): written once the model has points
    title = os.path.basename(model_path)
    with zenkor.Solver(program) as solver, open(model_path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            command = line.lstrip(" \t")
            if command == "exit" or command.startswith("quit"):
                break                      # the model ends here, and the picture shows it
            if command.startswith("import"):
                print(f"{model_path}:{number}: import is not followed", file=sys.stderr)
                continue
            reply = solver.command(line, check=False)
            if reply.code in (zenkor.REFUSED, zenkor.LINE_ERROR):
                print(f"{model_path}:{number}: {line!r} replies {reply.code}", file=sys.stderr)
            if frames and command.startswith("val") and reply.solutions:
                path = frames % (len(pictures) + 1)
                pictures.append((path, draw(snapshot(solver),
                                            f"{title}, after line {number}: {line}")))
        points = snapshot(solver).points()
        if not points:
            raise NoPoints(f"{model_path}: no points to draw (no variables p.x and p.y), "
                           f"no picture written")
        # The pre-solve, if formulas or values changed since the last one; else nothing.
        first = points[next(iter(points))][2]
        if solver.command(f"new {first}", check=False).code == zenkor.REFUSED:
            print(f"{model_path}: the pre-solve after the last line replies -1, the picture "
                  f"shows the values before it", file=sys.stderr)
            try:
                for formula in solver.why():
                    print(f"  formula {formula.number}: {formula.text}", file=sys.stderr)
            except zenkor.Refused as error:
                print(f"  {error}", file=sys.stderr)
        pictures.append((out_path, draw(snapshot(solver), title)))
    for path, svg in pictures:
        with open(path, "w", encoding="utf-8") as f:
            f.write(svg)
    return [path for path, _ in pictures]


def main(argv=None):
    parser = argparse.ArgumentParser(description="Draw a solved Zenkor model as SVG.")
    parser.add_argument("model", help="a command file, such as examples/linkage.zk")
    parser.add_argument("-o", "--output", help="the SVG to write (default: MODEL.svg)")
    parser.add_argument("--frames", metavar="PATTERN",
                        help="also write a picture after every solving line, e.g. f-%%02d.svg")
    parser.add_argument("--zenkor", metavar="PROGRAM", help="the solver (default: $ZENKOR, "
                        "build/zenkor, zenkor on the PATH)")
    args = parser.parse_args(argv)
    out = args.output or os.path.splitext(os.path.basename(args.model))[0] + ".svg"
    if args.frames:
        try:
            args.frames % 1
        except TypeError:
            parser.error("--frames needs a pattern with one number field, such as f-%02d.svg")
    try:
        written = run(args.model, out, args.frames, args.zenkor)
    except NoPoints as error:
        print(error, file=sys.stderr)
        return 1
    for path in written:
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
