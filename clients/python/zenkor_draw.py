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
    out.append(f'<g class="model" transform="matrix({fmt(scale)} 0 0 {fmt(-scale)} '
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
    for (p, q, label, _) in links:
        mx, my = page((p[0] + q[0]) / 2, (p[1] + q[1]) / 2)
        out.append(f'<text class="radius" x="{fmt(mx + 4)}" y="{fmt(my - 4)}">'
                   f"{escape(label)}</text>")
    taken = {}                             # labels of points that share a place stack up
    for name, (x, y, _, _) in points.items():
        lx, ly = page(x, y)
        place = (round(lx), round(ly))
        ly += 13 * taken.get(place, 0)
        taken[place] = taken.get(place, 0) + 1
        out.append(f'<text class="label" x="{fmt(lx + 6)}" y="{fmt(ly - 6)}">'
                   f"{escape(name)}</text>")
    out.append("</svg>")
    return "\n".join(out) + "\n"


def snapshot(solver):
    return Model(solver.variables(), solver.formulas())


def run(model_path, out_path, frames=None, program=None):
    """Run a model and write its picture (and the frames); returns the paths written."""
    written = []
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
                path = frames % (len(written) + 1)
                with open(path, "w", encoding="utf-8") as svg:
                    svg.write(draw(snapshot(solver), f"{title}, after line {number}: {line}"))
                written.append(path)
        with open(out_path, "w", encoding="utf-8") as svg:
            svg.write(draw(snapshot(solver), title))
    return written + [out_path]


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
    for path in run(args.model, out, args.frames, args.zenkor):
        print(path)


if __name__ == "__main__":
    main()
