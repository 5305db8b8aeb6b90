"""Tests of the Python client, against the real solver.

    python3 clients/python/test_zenkor.py [path/to/zenkor] [unittest options]

The solver is the first argument, else $ZENKOR, else build/zenkor.
"""
import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import zenkor  # noqa: E402
from zenkor import LineError, Refused, Solver, SolverEnded  # noqa: E402

PAGE = ["1 a.l >= 0", "1 b.r <= 100", "1 a.r -1 a.l = 30", "1 b.r -1 b.l = 20",
        "1 b.l -1 a.r >= 10", "1 c.x -1 a.l = 15"]
LINKAGE_START = {"b.x": 0, "b.y": 20, "c.x": 45, "c.y": 40}
LINKAGE = ["a P= 0 0", "d P= 60 0", "b R= 20 a", "c R= 50 b", "c R= 40 d"]


class ClientTest(unittest.TestCase):
    def setUp(self):
        self.z = Solver(timeout=60)
        self.addCleanup(self.z.close)

    def test_adding(self):
        z = self.z
        self.assertEqual([z.add(f) for f in PAGE], [1, 2, 3, 4, 5, 6])
        self.assertEqual(z.add_or("1 c.x -1 b.l = 10"), 7)
        self.assertEqual(z.add("1 w.v >= 1", weight=7), 8)
        self.assertIn("add7 1 w.v >= 1", z.formulas())
        self.assertEqual(z.add("2 q.v -2 q.v = 0"), None)        # dropped as redundant
        # A warning does not refuse the formula; it comes with the reply.
        self.assertEqual(z.add("1 h.v > 2"), 10)
        self.assertIn("Please use '>=' instead of '>'", z.last.stderr)
        # A formula of the wrong shape is refused, with the solver's reason.
        with self.assertRaises(Refused) as refused:
            z.add("2 a.l 3 = 5")
        self.assertEqual(refused.exception.code, -1)
        self.assertEqual(refused.exception.command, "add 2 a.l 3 = 5")
        self.assertIn("Formel 11 ist nicht korrekt aufgebaut", refused.exception.stderr)
        self.assertEqual(z.status()["# formulas"], 9)
        self.assertTrue(z.banner.startswith("ZENKOR - The Solver"))

    def test_solving(self):
        z = self.z
        for f in PAGE:
            z.add(f)
        z.add_or("1 c.x -1 b.l = 10")
        # The pre-solve writes two blocks: after bound propagation and after its search.
        self.assertEqual(z.new("c.x"), {"b.r": 60, "a.r": 30, "b.l": 40, "c.x": 15})
        self.assertEqual(z.last.solutions, [{"b.r": 60, "a.r": 30, "b.l": 40}, {"c.x": 15}])
        self.assertEqual(z.val(75), {"b.r": 85, "b.l": 65, "c.x": 75})
        self.assertEqual(z.new("a.l"), {})                       # no pre-solve again
        self.assertEqual(z.val(50), {"a.l": 40, "b.r": 100, "a.r": 70, "b.l": 80, "c.x": 90})
        inf = float("inf")
        self.assertEqual(z.variables(), {
            "a.l": (40, 0, 40), "b.r": (100, 60, 100), "a.r": (70, 30, 70),
            "b.l": (80, 40, 80), "c.x": (90, -inf, inf)})
        self.assertEqual(z.values()["c.x"], 90.0)

    def test_dragging(self):
        z = self.z
        for var, value in LINKAGE_START.items():
            z.set(var, value)
        for f in LINKAGE:
            z.add(f)
        self.assertEqual(z.drag({"b.x": 14, "b.y": 14}),
                         {"b.x": 14, "b.y": 14, "c.x": 57, "c.y": 40, "d.x": 60})
        self.assertEqual(z.drag({"b.x": 20, "b.y": 0}),
                         {"b.x": 20, "b.y": 0, "c.x": 51, "c.y": 39})
        self.assertEqual(z.drag({"b.x": 0, "b.y": -20}),
                         {"b.x": 0, "b.y": -20, "c.x": 27, "c.y": 22})
        values = z.values()
        self.assertEqual((values["c.x"], values["c.y"]), (27, 22))
        self.assertEqual(z.variables()["d.x"], (60, 60, 60))     # fixed by its P= formula

    def test_numbers_reach_the_solver_as_written(self):
        # The command language has no exponent: 1e-05 would be read as the name 1e, then
        # a minus sign and 5, and set a variable "1e" to -5.
        z = self.z
        z.set("a.v", 1e-05)
        z.set("b.v", -2.5)
        z.set("c.v", 123456.75)
        self.assertEqual(z.values(), {"a.v": 0.0, "b.v": -2.5, "c.v": 123456.75})
        for bad in (float("nan"), float("inf"), True, "3"):
            with self.assertRaises((ValueError, TypeError)):
                z.set("d.v", bad)
        with self.assertRaises(ValueError):
            z.set("1.5", 2)                                        # a number, not a name

    def test_deleting(self):
        z = self.z
        self.assertEqual(z.add("1 a.v 1 b.v = 30"), 1)
        self.assertEqual(z.add("1 a.v = 10"), 2)
        self.assertEqual(z.drag({"b.v": 0}), {"a.v": 10, "b.v": 20})
        z.delete(2)
        # The bounds that formula 2 set are opened again: a.v may move now.
        self.assertEqual(z.drag({"a.v": 15}), {"a.v": 15, "b.v": 15})
        for item, reason in ((2, "no formula 2 any more"), ("a.v", "a.v is still used")):
            with self.subTest(reason), self.assertRaises(Refused) as refused:
                z.delete(item)
            self.assertEqual(refused.exception.code, -1)
        z.set("u.v", 4)
        z.delete("u.v")
        self.assertNotIn("u.v", z.values())
        self.assertEqual(z.status()["# formulas"], 1)

    def test_contradiction(self):
        z = self.z
        z.add("1 a.v >= 10")
        z.add("1 a.v <= 5")
        with self.assertRaises(Refused) as refused:
            z.new("a.v")
        self.assertEqual(refused.exception.code, -1)
        self.assertEqual(refused.exception.reply.solutions, [])
        with self.assertRaises(Refused):                          # until a pre-solve works
            z.val(7)
        z.delete(2)
        self.assertEqual(z.drag({"a.v": 7}), {"a.v": 10})         # clamped to a.v >= 10

    def test_line_in_error(self):
        z = self.z
        z.add("1 a.v = 2")
        for line in ("add 1 b.v # 3", "val x.v", "hide 3", "rmode sideways", "exit now"):
            with self.subTest(line), self.assertRaises(LineError) as error:
                z.command(line)
            self.assertEqual(error.exception.code, -10)
            self.assertEqual(error.exception.reply.code, -10)
        # The solver reads the next line normally, and the broken formula is gone.
        self.assertEqual(z.command("status", check=False).code, 0)
        self.assertEqual(z.status()["# formulas"], 1)
        self.assertEqual(z.command("add 1 c.v # 3", check=False).code, -10)
        # Lines that would put the replies out of step are not sent.
        for line in ("new a.v\nval 3", "import more.zk"):
            with self.subTest(line), self.assertRaises(ValueError):
                z.command(line)
        self.assertEqual(z.command("listvalues").code, 0)

    def test_context_manager_ends_the_solver(self):
        with Solver() as z:
            z.add("1 a.v = 2")
        self.assertEqual(z.returncode, 0)
        with self.assertRaises(SolverEnded):
            z.command("listvalues")
        # An exception inside the block ends the solver all the same.
        with self.assertRaises(KeyError):
            with Solver() as z:
                z.add("1 a.v = 2")
                raise KeyError("a.v")
        self.assertEqual(z.returncode, 0)
        # "quit" ends the solver without a reply.
        with Solver() as z:
            with self.assertRaises(SolverEnded) as ended:
                z.command("quit")
            self.assertIsNone(ended.exception.code)
        self.assertEqual(z.returncode, 0)

    def test_readme_script(self):
        # The README's client section shows a script and what it prints: both must hold.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        blocks = re.findall(r"```python\n(.*?)```\n.*?```\n(.*?)```", readme, re.S)
        self.assertTrue(blocks, "the README shows no Python script")
        script, output = blocks[0]
        self.assertLessEqual(len(script.strip().split("\n")), 12)
        env = dict(os.environ, PYTHONPATH=HERE)
        run = subprocess.run([sys.executable, "-c", script], cwd=SOURCE, env=env,
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.stderr, "")
        self.assertEqual(run.stdout, output)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        os.environ["ZENKOR"] = os.path.abspath(sys.argv.pop(1))
    zenkor.find_program()
    unittest.main()
