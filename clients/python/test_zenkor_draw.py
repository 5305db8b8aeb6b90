"""Tests of the drawing command, against the real solver: they draw models and read the
pictures back.

    python3 clients/python/test_zenkor_draw.py [path/to/zenkor] [unittest options]
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
DRAW = os.path.join(HERE, "zenkor_draw.py")
SVG = "{http://www.w3.org/2000/svg}"


class Picture:
    """An SVG written by the drawing command, with the model group's transform."""

    def __init__(self, path):
        self.root = ET.parse(path).getroot()
        group = self.root.find(f"{SVG}g[@class='model']")
        a, b, c, d, e, f = map(float, re.findall(r"-?[\d.]+", group.get("transform")))
        self.scale, self.ox, self.oy = a, e, f
        self.group = group

    def shapes(self, css):
        return [el for el in self.root.iter() if css in (el.get("class") or "").split()]

    def dots(self):
        return {el.get("id")[len("point-"):]: (float(el.get("cx")), float(el.get("cy")))
                for el in self.shapes("point")}

    def circles(self, css):
        return sorted((float(el.get("cx")), float(el.get("cy")), float(el.get("r")))
                      for el in self.shapes(css))

    def links(self):
        return sorted(((float(el.get("x1")), float(el.get("y1"))),
                       (float(el.get("x2")), float(el.get("y2")))) for el in self.shapes("link"))

    def pins(self):
        return sorted((round(float(el.get("x")) + float(el.get("width")) / 2, 6),
                       round(float(el.get("y")) + float(el.get("height")) / 2, 6))
                      for el in self.shapes("pin"))

    def texts(self, css):
        return {el.text: (float(el.get("x")), float(el.get("y"))) for el in self.shapes(css)}

    def scale_bar(self):
        """The scale bar: its ends and height on the page, and the length it is labelled."""
        [bar] = self.shapes("scalebar")
        x0, _, y, x1, _ = map(float, re.findall(r"-?[\d.]+", bar.find(f"{SVG}path").get("d")))
        return x0, x1, y, bar.find(f"{SVG}text").text

    def page(self, x, y):
        return self.ox + self.scale * x, self.oy - self.scale * y


def label_box(x, y, text, size):
    """The page box a label covers at most: characters 0.6 of the font size wide, the
    ascent 0.75 of it above the baseline and the descent 0.2 below."""
    return (x, y - 0.75 * size, x + 0.6 * size * len(text), y + 0.2 * size)


def apart(a, b):
    return a[2] <= b[0] or b[2] <= a[0] or a[3] <= b[1] or b[3] <= a[1]


class DrawTest(unittest.TestCase):
    def folder(self):
        folder = tempfile.mkdtemp(prefix="zenkor-draw-")
        self.addCleanup(shutil.rmtree, folder)
        return folder

    def model(self, text):
        path = os.path.join(self.folder(), "model.zk")
        with open(path, "w") as f:
            f.write(text)
        return path

    def draw(self, model, *options):
        folder = self.folder()
        out = os.path.join(folder, "picture.svg")
        run = subprocess.run([sys.executable, DRAW, "--zenkor", os.environ["ZENKOR"],
                              "-o", out, *options, model], cwd=folder, capture_output=True,
                             text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        return folder, out, run

    def assertLabelled(self, picture, dots):
        # Every name stands just above and right of its dot, in page coordinates.
        labels = picture.texts("label")
        self.assertEqual(set(labels), set(dots))
        for name, (x, y) in dots.items():
            px, py = picture.page(x, y)
            self.assertAlmostEqual(labels[name][0], px + 6, places=1)
            self.assertAlmostEqual(labels[name][1], py - 6, places=1)

    def test_linkage(self):
        _, out, run = self.draw(os.path.join(SOURCE, "examples", "linkage.zk"))
        self.assertEqual(run.stderr, "")
        picture = Picture(out)
        self.assertEqual(picture.root.tag, f"{SVG}svg")
        # After the last drag: b at (0, -20), c at (27, 22); the pivots a and d stay.
        dots = {"a": (0, 0), "b": (0, -20), "c": (27, 22), "d": (60, 0)}
        self.assertEqual(picture.dots(), dots)
        self.assertLabelled(picture, dots)
        # Three distance links: b-a, c-b, c-d ...
        self.assertEqual(picture.links(), sorted([((0, -20), (0, 0)), ((27, 22), (0, -20)),
                                                  ((27, 22), (60, 0))]))
        self.assertEqual(sorted(picture.texts("radius")), ["20", "40", "50"])
        # ... and the circles that b and c move on round the fixed pivots; the coupler has
        # no fixed end, so no circle.
        self.assertEqual(picture.circles("locus"), [(0, 0, 20), (60, 0, 40)])
        # The pivots are pinned to numbers; nothing has finite bounds of some size.
        self.assertEqual(picture.pins(), [(0, 0), (60, 0)])
        self.assertEqual(picture.shapes("coincide") + picture.shapes("bounds"), [])
        # The page holds the whole drawing: the circle round d reaches x = 100.
        width = float(picture.root.get("width"))
        self.assertLessEqual(picture.page(100, 0)[0], width)
        self.assertGreaterEqual(picture.page(-20, 0)[0], 0)

    def test_frames_of_the_drags(self):
        folder, out, run = self.draw(os.path.join(SOURCE, "examples", "linkage.zk"),
                                     "--frames", "drag-%d.svg")
        frames = [os.path.join(folder, f"drag-{i}.svg") for i in (1, 2, 3)]
        self.assertEqual(run.stdout.split(), ["drag-1.svg", "drag-2.svg", "drag-3.svg", out])
        self.assertFalse(os.path.exists(os.path.join(folder, "drag-4.svg")))
        expected = [((14, 14), (57, 40)), ((20, 0), (51, 39)), ((0, -20), (27, 22))]
        for frame, (b, c) in zip(frames, expected):
            dots = Picture(frame).dots()
            self.assertEqual((dots["b"], dots["c"]), (b, c), frame)

    def test_triangle_slot_and_measured_side(self):
        _, out, _ = self.draw(os.path.join(SOURCE, "examples", "triangle.zk"))
        picture = Picture(out)
        self.assertEqual(picture.dots(), {"a": (0, 0), "b": (40, 0), "c": (9, 39)})
        # b's bounds are the slot 20 <= b.x <= 85 on y = 0: a box of no height.
        [box] = picture.shapes("bounds")
        self.assertEqual(box.get("d"), "M 20 0 H 85 V 0 H 20 Z")
        # The measured side carries its variable and value.
        self.assertIn("ab.v 40", picture.texts("radius"))

    def test_coincidence_and_boxes(self):
        model = os.path.join(self.folder(), "marks.zk")
        with open(model, "w") as f:
            f.write("set r.x 5\nset r.y 15\n"
                    "add 1 q.x = 10\nadd 1 q.y = 5\nadd p P= q\n"
                    "add 1 r.x >= 0\nadd 1 r.x <= 30\nadd 1 r.y >= 10\nadd 1 r.y <= 20\n"
                    "add 1 s.x >= 0\nadd 1 s.y >= 0\n"
                    "new p.x\n")
        _, out, _ = self.draw(model)
        picture = Picture(out)
        # p is tied to q, which its equations fix at (10, 5): a ring round each.
        self.assertEqual(picture.dots(), {"p": (10, 5), "q": (10, 5), "r": (5, 15),
                                          "s": (0, 0)})
        self.assertEqual([c[:2] for c in picture.circles("coincide")], [(10, 5), (10, 5)])
        # r's bounds are finite on all four sides; s's are open above: no box for s.
        self.assertEqual([b.get("d") for b in picture.shapes("bounds")],
                         ["M 0 10 H 30 V 20 H 0 Z"])
        self.assertEqual(picture.shapes("pin") + picture.shapes("link"), [])

    def test_lines_in_error_are_reported_and_quit_ends_the_model(self):
        model = os.path.join(self.folder(), "broken.zk")
        with open(model, "w") as f:
            f.write("add p P= 1 2\nadd 1 # p.x\nnew p.x\nquit\nadd q P= 5 5\n")
        _, out, run = self.draw(model)
        self.assertIn("broken.zk:2: 'add 1 # p.x' replies -10", run.stderr)
        picture = Picture(out)
        self.assertEqual(picture.pins(), [(1, 2)])
        self.assertEqual(picture.dots(), {"p": (1, 2)})

    def test_model_without_points_is_not_drawn(self):
        model = self.model("add 1 a.v 1 b.v = 30\nnew a.v\nval 10\nadd 1 p.x >= 0\n")
        folder = os.path.dirname(model)
        run = subprocess.run([sys.executable, DRAW, "--zenkor", os.environ["ZENKOR"],
                              "--frames", "f-%d.svg", model], cwd=folder, capture_output=True,
                             text=True, timeout=120)
        self.assertEqual((run.returncode, run.stdout), (1, ""))
        self.assertEqual(run.stderr, f"{model}: no points to draw (no variables p.x and p.y), "
                                     f"no picture written\n")
        self.assertEqual(sorted(os.listdir(folder)), ["model.zk"])     # not even the frame

    def test_drawn_after_a_pre_solve(self):
        # Without a "new" line, or with formulas added after the last one, the pre-solve runs
        # before the picture is taken: the pins hold their points, and the linkage's search
        # puts c on the crossing of its circles round b (0, 20) and d (60, 0) nearer to where
        # it was set, (46.75, 37.75).
        with open(os.path.join(SOURCE, "examples", "linkage.zk")) as f:
            linkage = "".join(line for line in f if not line.startswith(("new", "val")))
        cases = [("no new line", linkage, {"a": (0, 0), "b": (0, 20), "c": (47, 38),
                                           "d": (60, 0)}),
                 ("added after it", "add p P= 3 4\nnew p.x\nadd q P= 7 1\n",
                  {"p": (3, 4), "q": (7, 1)})]
        for case, text, dots in cases:
            with self.subTest(case):
                _, out, run = self.draw(self.model(text))
                self.assertEqual(run.stderr, "")
                self.assertEqual(Picture(out).dots(), dots)
        # A pre-solve that fails is reported with the formulas that contradict each other.
        _, out, run = self.draw(self.model("add p P= 1 2\nadd 1 p.x >= 5\n"))
        self.assertIn("the pre-solve after the last line replies -1", run.stderr)
        self.assertIn("formula 1: add0 p.x p.y P= 1 2\n  formula 2: add0 1 p.x >= 5\n",
                      run.stderr)

    def test_labels_kept_apart(self):
        # Four corners of a square too small for their names, a long name among them, two
        # points in one place and a link between them: no label covers another, a dot, the
        # title or the scale bar, and each stays near its mark.
        model = self.model("add a P= 0 0\nadd b P= 1 0\nadd corner P= 0 1\nadd d P= 1 1\n"
                           "add e P= 100 60\nadd f P= 50 30\nadd g P= f\n"
                           "add e R= r.v g\nnew a.x\n")
        _, out, _ = self.draw(model)
        picture = Picture(out)
        dots = {name: picture.page(x, y) for name, (x, y) in picture.dots().items()}
        self.assertEqual(set(dots), {"a", "b", "corner", "d", "e", "f", "g"})
        boxes = {name: label_box(x, y, name, 12) for name, (x, y) in picture.texts("label").items()}
        [(radius, (rx, ry))] = picture.texts("radius").items()
        self.assertTrue(radius.startswith("r.v "), radius)
        boxes[radius] = label_box(rx, ry, radius, 11)
        title = picture.texts("title")["model.zk"]
        x0, x1, y, length = picture.scale_bar()
        others = [label_box(*title, "model.zk", 13), (x0, y - 5, x1, y)]
        others += [(x - 3.5, y - 3.5, x + 3.5, y + 3.5) for x, y in dots.values()]
        names = sorted(boxes)
        for i, name in enumerate(names):
            for other in names[i + 1:]:
                self.assertTrue(apart(boxes[name], boxes[other]), (name, other))
            for box in others:
                self.assertTrue(apart(boxes[name], box), (name, box))
            if name in dots:
                (x, y), (left, top, right, bottom) = dots[name], boxes[name]
                gap = math.hypot(max(left - x, x - right, 0), max(top - y, y - bottom, 0))
                self.assertLess(gap, 40, name)

    def test_scale_bar(self):
        # The bar shows the largest of 1, 2 and 5 times a power of ten that takes at most a
        # quarter of the 408 pixels the drawing is wide: a span of 3 draws 136 pixels a unit
        # (at most 0.75 units: 0.5), one of 120 (the linkage) 3.4 (30 units: 20), one of
        # 5000 0.0816 (1250 units: 1000).
        cases = [("add p P= 0 0\nadd q P= 3 1\nnew p.x\n", "0.5"),
                 (None, "20"),
                 ("add p P= 0 0\nadd q P= 5000 0\nnew p.x\n", "1000")]
        for text, length in cases:
            with self.subTest(length):
                model = self.model(text) if text else os.path.join(SOURCE, "examples",
                                                                   "linkage.zk")
                _, out, _ = self.draw(model)
                picture = Picture(out)
                x0, x1, y, label = picture.scale_bar()
                self.assertEqual(label, length)
                self.assertAlmostEqual((x1 - x0) / picture.scale, float(length), places=2)
                # On the page, below everything drawn.
                height = float(picture.root.get("height"))
                lowest = max(py for py in (picture.page(*d)[1] for d in picture.dots().values()))
                self.assertTrue(0 <= x0 < x1 <= float(picture.root.get("width")))
                self.assertTrue(lowest < y - 5 and y <= height, (lowest, y, height))


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        os.environ["ZENKOR"] = os.path.abspath(sys.argv.pop(1))
    sys.path.insert(0, HERE)
    import zenkor
    os.environ["ZENKOR"] = zenkor.find_program()
    unittest.main()
