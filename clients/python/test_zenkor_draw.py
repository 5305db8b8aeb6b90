"""Tests of the drawing command, against the real solver: they draw models and read the
pictures back.

    python3 clients/python/test_zenkor_draw.py [path/to/zenkor] [unittest options]
"""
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

    def page(self, x, y):
        return self.ox + self.scale * x, self.oy - self.scale * y


class DrawTest(unittest.TestCase):
    def folder(self):
        folder = tempfile.mkdtemp(prefix="zenkor-draw-")
        self.addCleanup(shutil.rmtree, folder)
        return folder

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


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        os.environ["ZENKOR"] = os.path.abspath(sys.argv.pop(1))
    sys.path.insert(0, HERE)
    import zenkor
    os.environ["ZENKOR"] = zenkor.find_program()
    unittest.main()
