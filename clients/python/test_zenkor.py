"""Tests of the Python clients, their install and the demo script, against the real solver.

    python3 clients/python/test_zenkor.py [path/to/zenkor] [unittest options and test names]

The solver is the first argument, else $ZENKOR, else build/zenkor. The client cases run against
both clients: PipeClientTest against the pipe client (zenkor.py), InProcessClientTest against
the in-process module (zenkor_native), whose extension comes from $ZENKOR_NATIVE_DIR, else from
clients/python in the solver's build folder. Without it the in-process cases skip, with the
build's reason from $ZENKOR_NATIVE_MISSING when it gave one; a run of nothing else then exits
with 77 (CTest's skip). The install test installs the build folder the solver lies in (skipped
when that is no CMake build folder).
"""
import math
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import zenkor  # noqa: E402
from zenkor import Formula, LineError, Refused, Solver, SolverEnded, ZenkorError  # noqa: E402

PAGE = ["1 a.l >= 0", "1 b.r <= 100", "1 a.r -1 a.l = 30", "1 b.r -1 b.l = 20",
        "1 b.l -1 a.r >= 10", "1 c.x -1 a.l = 15"]
LINKAGE_START = {"b.x": 0, "b.y": 20, "c.x": 45, "c.y": 40}
LINKAGE = ["a P= 0 0", "d P= 60 0", "b R= 20 a", "c R= 50 b", "c R= 40 d"]

if __name__ == "__main__" and len(sys.argv) > 1 and os.path.isfile(sys.argv[1]):
    os.environ["ZENKOR"] = os.path.abspath(sys.argv.pop(1))


def native_dir():
    """The folder of the in-process module's extension: $ZENKOR_NATIVE_DIR, else clients/python
    in the build folder of the solver."""
    return os.environ.get("ZENKOR_NATIVE_DIR") or os.path.join(
        os.path.dirname(os.environ.get("ZENKOR", os.path.join("build", "zenkor"))),
        "clients", "python")


def load_native():
    """The zenkor_native module, or None and the reason it cannot be had. Loaded only for the
    in-process cases: a sanitizer build's extension ends a process that did not preload the
    sanitizer's runtime."""
    os.environ["ZENKOR_NATIVE_DIR"] = native_dir()
    try:
        import zenkor_native
        return zenkor_native, None
    except ImportError as error:
        return None, os.environ.get("ZENKOR_NATIVE_MISSING") or str(error)


def places(number):
    """The decimals a number is written with: 0 for 30 and 30.0, 3 for 3.333."""
    if isinstance(number, int) or not math.isfinite(number):
        return 0
    text = repr(number)
    return len(text.partition(".")[2].rstrip("0")) if "e" not in text else 12


def rounded(value, like, decimals):
    """`value` rounded as `like` is written, with `decimals` decimals at least, half away from
    zero as the solver's text rounds; dicts, lists and tuples part by part."""
    if isinstance(like, dict) and isinstance(value, dict):
        return {k: rounded(v, like[k], decimals) if k in like else v for k, v in value.items()}
    if isinstance(like, (list, tuple)) and isinstance(value, (list, tuple)) \
            and len(like) == len(value):
        return type(like)(rounded(v, w, decimals) for v, w in zip(value, like))
    if isinstance(value, float) and isinstance(like, (int, float)) and math.isfinite(value):
        scale = 10 ** max(decimals, places(like))
        whole = math.floor(abs(value) * scale + 0.5 + 1e-7) / scale
        return whole if value >= 0 else -whole
    return value


def creeping_cycle(z):
    """A model whose lower bounds creep round a cycle for longer than its timeout (1 s)."""
    z.set("timeout", 1)
    for var in ("a.v", "b.v", "c.v"):
        z.set(var, 9000000)
    for f in ("1 a.v -1 b.v >= 0.02", "1 b.v -1 c.v >= 0.02", "1 c.v -1 a.v >= 0.02",
              "1 a.v >= 0"):
        z.add(f)


class ClientCases:
    """The cases both clients pass. A subclass makes the solvers (solver()), and says how
    values compare (assertValues) and what type they have (value_type)."""

    pipe = True

    def setUp(self):
        self.z = self.solver()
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
        if self.pipe:                                   # the process writes it at its start
            self.assertTrue(z.banner.startswith("ZENKOR - The Solver"))

    def test_solving(self):
        z = self.z
        for f in PAGE:
            z.add(f)
        z.add_or("1 c.x -1 b.l = 10")
        self.assertValues(z.new("c.x"), {"b.r": 60, "a.r": 30, "b.l": 40, "c.x": 15})
        if self.pipe:
            # The pre-solve writes two blocks: after bound propagation and after its search.
            self.assertEqual(z.last.solutions, [{"b.r": 60, "a.r": 30, "b.l": 40}, {"c.x": 15}])
        self.assertValues(z.val(75), {"b.r": 85, "b.l": 65, "c.x": 75})
        self.assertEqual(z.new("a.l"), {})                       # no pre-solve again
        self.assertValues(z.val(50), {"a.l": 40, "b.r": 100, "a.r": 70, "b.l": 80, "c.x": 90})
        inf = float("inf")
        self.assertValues(z.variables(), {
            "a.l": (40, 0, 40), "b.r": (100, 60, 100), "a.r": (70, 30, 70),
            "b.l": (80, 40, 80), "c.x": (90, -inf, inf)})
        self.assertEqual(z.values()["c.x"], 90.0)

    def test_dragging(self):
        z = self.z
        for var, value in LINKAGE_START.items():
            z.set(var, value)
        for f in LINKAGE:
            z.add(f)
        self.assertValues(z.drag({"b.x": 14, "b.y": 14}),
                          {"b.x": 14, "b.y": 14, "c.x": 57, "c.y": 40, "d.x": 60})
        self.assertValues(z.drag({"b.x": 20, "b.y": 0}),
                          {"b.x": 20, "b.y": 0, "c.x": 51, "c.y": 39})
        self.assertValues(z.drag({"b.x": 0, "b.y": -20}),
                          {"b.x": 0, "b.y": -20, "c.x": 27, "c.y": 22})
        values = z.values()
        self.assertValues((values["c.x"], values["c.y"]), (27, 22))
        self.assertValues(z.variables()["d.x"], (60, 60, 60))    # fixed by its P= formula

    def test_numbers_reach_the_solver_as_written(self):
        # The command language has no exponent: 1e-05 would be read as the name 1e, then
        # a minus sign and 5, and set a variable "1e" to -5.
        z = self.z
        z.set("a.v", 1e-05)
        z.set("b.v", -2.5)
        z.set("c.v", 123456.75)
        self.assertValues(z.values(), {"a.v": 0.0, "b.v": -2.5, "c.v": 123456.75})
        if not self.pipe:                    # exact, where the listing writes two decimals
            self.assertEqual(z.values()["a.v"], 1e-05)
        for bad in (float("nan"), float("inf"), True, "3"):
            with self.assertRaises((ValueError, TypeError)):
                z.set("d.v", bad)
        with self.assertRaises(ValueError):
            z.set("1.5", 2)                                        # a number, not a name

    def test_bad_names_and_values_of_a_drag(self):
        # Each is refused before it reaches the solver, and the solver goes on as before.
        z = self.z
        z.add("1 a.v 1 b.v = 30")
        for call, error in ((lambda: z.drag({"1.5": 2}), ValueError),
                            (lambda: z.drag({"a v": 2}), ValueError),
                            (lambda: z.new("a.v", 7), ValueError),
                            (lambda: z.drag({"a.v": float("nan")}), ValueError),
                            (lambda: z.drag({"a.v": "3"}), TypeError),
                            (lambda: z.val(True), TypeError)):
            with self.assertRaises(error):
                call()
        self.assertValues(z.drag({"a.v": 12}), {"a.v": 12, "b.v": 18})

    def test_deleting(self):
        z = self.z
        self.assertEqual(z.add("1 a.v 1 b.v = 30"), 1)
        self.assertEqual(z.add("1 a.v = 10"), 2)
        self.assertValues(z.drag({"b.v": 0}), {"a.v": 10, "b.v": 20})
        z.delete(2)
        # The bounds that formula 2 set are opened again: a.v may move now.
        self.assertValues(z.drag({"a.v": 15}), {"a.v": 15, "b.v": 15})
        for item, reason in ((2, "no formula 2 any more"), ("a.v", "a.v is still used")):
            with self.subTest(reason), self.assertRaises(Refused) as refused:
                z.delete(item)
            self.assertEqual(refused.exception.code, -1)
        z.set("u.v", 4)
        z.delete("u.v")
        self.assertNotIn("u.v", z.values())
        self.assertEqual(z.status()["# formulas"], 1)

    def test_names_after_deleted_variables(self):
        # Deleting formula 1 deletes a.v and b.v, unless the solver keeps unused variables
        # (-p): the variables made next may take their places, and must come with their own
        # names.
        for args, kept in (((), {}), (("-p",), {"a.v": 5, "b.v": 25})):
            with self.subTest(args=args), self.solver(args=args) as z:
                z.add("1 a.v 1 b.v = 30")
                self.assertValues(z.drag({"a.v": 5}), {"a.v": 5, "b.v": 25})
                z.delete(1)
                z.add("1 c.v 1 d.v = 10")
                changed = z.drag({"c.v": 3})
                self.assertValues({k: changed[k] for k in ("c.v", "d.v")}, {"c.v": 3, "d.v": 7})
                self.assertLessEqual(set(changed), {"c.v", "d.v", *kept})
                self.assertValues(z.values(), {**kept, "c.v": 3, "d.v": 7})

    def test_contradiction(self):
        z = self.z
        z.add("1 a.v >= 10")
        z.add("1 a.v <= 5")
        with self.assertRaises(Refused) as refused:
            z.new("a.v")
        self.assertEqual(refused.exception.code, -1)
        self.assertEqual(refused.exception.command, "new a.v")
        self.assertEqual(refused.exception.reply.solutions, [])
        with self.assertRaises(Refused):                          # until a pre-solve works
            z.val(7)
        z.delete(2)
        self.assertValues(z.drag({"a.v": 7}), {"a.v": 10})        # clamped to a.v >= 10

    def test_why(self):
        # Each case: the formulas, and the numbers of those why() names, every one needed.
        cases = [
            # a.l >= 0 and a.r = a.l + 30 put a.r at 30 at least: formula 8 cannot hold, and
            # box b (2, 4, 5) and the caption (6) play no part.
            ("bounds", PAGE + ["1 a.r <= 20"], [1, 3, 7]),
            # No bound is derived from open bounds; x + y cannot be 10 and 12 at once, and
            # x - y = 2 agrees with either of them alone.
            ("no common solution", ["1 x.v 1 y.v = 10", "1 x.v -1 y.v = 2",
                                    "1 x.v 1 y.v = 12"], [1, 3]),
            ("consistent", PAGE, []),
        ]
        for case, formulas, named in cases:
            with self.subTest(case), self.solver() as z:
                numbers = [z.add(f) for f in formulas]
                if named:
                    with self.assertRaises(Refused) as refused:
                        z.new("a.l")
                    self.assertIn("why() names the formulas", str(refused.exception))
                else:
                    z.new("a.l")
                values, listing = z.variables(), z.formulas()
                expected = [Formula(numbers[n - 1], "add0 " + formulas[n - 1]) for n in named]
                self.assertEqual(z.why(), expected)
                # The texts are those of the formula listing, and why changes nothing.
                self.assertLessEqual({text for _, text in expected}, set(listing))
                self.assertEqual((z.variables(), z.formulas()), (values, listing))
                self.assertEqual(z.why(), expected)
        with self.solver() as z:
            self.assertEqual(z.why(), [])                       # before any pre-solve

    def test_why_after_a_timeout(self):
        # The lower bounds creep round the cycle for longer than the timeout allows: a
        # pre-solve that ran out of time has no contradiction to name.
        z = self.z
        creeping_cycle(z)
        with self.assertRaises(Refused):
            z.new("a.v")
        with self.assertRaises(Refused) as refused:
            z.why()
        self.assertEqual(refused.exception.code, -1)
        self.assertIn("ran out of time", str(refused.exception))

    def test_value_types(self):
        # x = 3 y: given x = 10, y is 10/3, in whole units or with three or two decimals
        # (asked for at the start, or later with set()); then y is dragged to 4 (x = 12), or
        # to 2.5 (x = 7.5). Every value has the client's type for those decimals.
        cases = [(0, False, {"x.v": 10, "y.v": 3}, 4, {"y.v": 4, "x.v": 12}),
                 (3, False, {"x.v": 10.0, "y.v": 3.333}, 2.5, {"y.v": 2.5, "x.v": 7.5}),
                 (2, True, {"x.v": 10.0, "y.v": 3.33}, 2.5, {"y.v": 2.5, "x.v": 7.5})]
        try:
            self.solver(decimals=1).close()
            missing = None
        except ZenkorError as error:
            missing = f"the solver cannot write decimals yet: {error}"
        for decimals, later, solved, y, dragged in cases:
            with self.subTest(decimals=decimals, later=later):
                if decimals and missing:
                    self.skipTest(missing)
                kind = self.value_type(decimals)
                with self.solver(decimals=0 if later else decimals) as z:
                    if later:
                        z.set("decimals", decimals)
                        self.assertEqual(z.values(), {})          # a setting, no variable
                    z.add("1 x.v -3 y.v = 0")
                    z.new("x.v")
                    results = [z.val(10), z.values()]
                    results += [z.drag({"y.v": y}), z.values()]
                    self.assertValues(results, [solved, solved, dragged, dragged], decimals)
                    for result in results:
                        self.assertEqual({type(v) for v in result.values()}, {kind}, result)
                    self.assertEqual({type(v.value) for v in z.variables().values()}, {kind})
        for bad in (-1, 10, 2.5, True, "3"):
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                self.solver(decimals=bad)
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                self.z.set("decimals", bad)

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


class PipeClientTest(ClientCases, unittest.TestCase):
    """The client cases against the pipe client, and what only a child process has."""

    def solver(self, **options):
        return Solver(timeout=60, **options)

    def assertValues(self, actual, expected, decimals=0):
        self.assertEqual(actual, expected)

    @staticmethod
    def value_type(decimals):
        return float if decimals else int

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
        # The README's section on the pipe client shows a script and what it prints: both
        # must hold.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        section = readme[readme.index("### From Python, over a pipe"):]
        blocks = re.findall(r"```python\n(.*?)```\n.*?```\n(.*?)```", section, re.S)
        self.assertTrue(blocks, "the README shows no Python script")
        script, output = blocks[0]
        self.assertLessEqual(len(script.strip().split("\n")), 12)
        env = dict(os.environ, PYTHONPATH=HERE)
        run = subprocess.run([sys.executable, "-c", script], cwd=SOURCE, env=env,
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.stderr, "")
        self.assertEqual(run.stdout, output)


NATIVE = None


class InProcessClientTest(ClientCases, unittest.TestCase):
    """The client cases against the in-process module, and what only it has: several solvers
    and threads in one process, and the end of a solver without a process."""

    pipe = False

    @classmethod
    def setUpClass(cls):
        global NATIVE
        NATIVE, missing = load_native()
        if NATIVE is None:
            raise unittest.SkipTest(f"no in-process module: {missing}")

    def solver(self, **options):
        return NATIVE.Solver(**options)

    def assertValues(self, actual, expected, decimals=0):
        # Values are exact: rounded as the expected ones are written, they must be those.
        self.assertEqual(rounded(actual, expected, decimals), expected, actual)

    @staticmethod
    def value_type(decimals):
        return float

    def test_the_classes_are_the_pipe_clients(self):
        self.assertTrue(issubclass(NATIVE.Solver, zenkor.Session))
        for name in ("Refused", "LineError", "SolverEnded", "ZenkorError", "Reply", "Variable",
                     "Formula"):
            self.assertIs(getattr(NATIVE, name), getattr(zenkor, name), name)
        with self.assertRaises(ValueError):
            NATIVE.Solver(args=["-x"])

    def test_solvers_are_independent(self):
        # Two solvers in one process, line by line in turn, each with its own model.
        with self.solver() as one, self.solver() as two:
            self.assertEqual((one.add("1 a.v 1 b.v = 30"), two.add("1 a.v -1 b.v = 4")), (1, 1))
            self.assertEqual((one.add("1 b.v >= 5"), two.add("1 c.v = 1")), (2, 2))
            for x, first, second in (
                    (10, {"a.v": 10, "b.v": 20}, {"a.v": 10, "b.v": 6, "c.v": 1}),
                    (40, {"a.v": 25, "b.v": 5}, {"a.v": 40, "b.v": 36})):
                self.assertValues(one.drag({"a.v": x}), first)
                self.assertValues(two.drag({"a.v": x}), second)
            one.close()
            self.assertValues(two.values(), {"a.v": 40, "b.v": 36, "c.v": 1})

    def test_solving_without_the_gil(self):
        # The pre-solve below runs for its timeout (1 s): meanwhile this thread runs, and a
        # call on the same solver is refused, while another solver works.
        z = self.z
        creeping_cycle(z)
        outcome = []

        def presolve():
            try:
                z.new("a.v")
            except Refused as error:
                outcome.append(error.code)

        thread = threading.Thread(target=presolve)
        thread.start()
        deadline = time.monotonic() + 30
        while not z._handle.busy and thread.is_alive() and time.monotonic() < deadline:
            time.sleep(0.001)
        self.assertTrue(z._handle.busy, "the pre-solve held the GIL, or ended at once")
        with self.assertRaises(RuntimeError):
            z.values()
        with self.solver() as other:
            other.add("1 x.v 1 y.v = 3")
            self.assertValues(other.drag({"x.v": 1}), {"x.v": 1, "y.v": 2})
        thread.join()
        self.assertEqual(outcome, [-1])
        self.assertIn("a.v", z.values())

    def test_ending_the_solver(self):
        # The end of the block closes the solver, as an exception inside it does; "quit"
        # ends it as it ends the program. Every later call raises SolverEnded.
        with self.solver() as z:
            z.add("1 a.v = 2")
        self.assertTrue(z.closed)
        with self.assertRaises(KeyError):
            with self.solver() as other:
                raise KeyError("a.v")
        self.assertTrue(other.closed)
        with self.solver() as quitting:
            quitting.add("1 a.v = 2")
            with self.assertRaises(SolverEnded) as ended:
                quitting.command("quit")
            self.assertIsNone(ended.exception.code)
            self.assertTrue(quitting.closed)
        for closed in (z, other, quitting):
            for call in (lambda: closed.command("listvalues"), lambda: closed.new("a.v"),
                         lambda: closed.val(3), lambda: closed.drag({"a.v": 3})):
                with self.assertRaises(SolverEnded):
                    call()
            closed.close()                                      # twice is harmless

    def test_readme_program(self):
        # The README's in-process section shows examples/api/drag.py and what it prints.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        section = readme[readme.index("### From Python, in process"):]
        blocks = re.findall(r"```python\n(.*?)```\n.*?```\n(.*?)```", section, re.S)
        self.assertTrue(blocks, "the README shows no Python program")
        program, output = blocks[0]
        example = os.path.join(SOURCE, "examples", "api", "drag.py")
        with open(example, encoding="utf-8") as f:
            self.assertEqual(f.read(), program)
        env = dict(os.environ, PYTHONPATH=HERE)
        run = subprocess.run([sys.executable, example], cwd=SOURCE, env=env,
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.stderr, "")
        self.assertEqual(run.stdout, output)


class InstallTest(unittest.TestCase):
    """`cmake --install` puts the clients beside the program, where python3 finds them: the pipe
    client, and the in-process module when the build made it (not in a sanitizer build, whose
    module loads only with the sanitizer's runtime preloaded)."""

    def test_install(self):
        build = os.path.dirname(os.environ["ZENKOR"])
        python = shutil.which("python3")
        if not os.path.exists(os.path.join(build, "cmake_install.cmake")) or not python:
            self.skipTest(f"{build} is no CMake build folder, or python3 is missing")
        version, suffix = subprocess.run(
            [python, "-c", "import sys, sysconfig; print(*sys.version_info[:2]); "
                           "print(sysconfig.get_config_var('EXT_SUFFIX'))"],
            capture_output=True, text=True).stdout.split("\n")[:2]
        site = os.path.join("lib", "python" + ".".join(version.split()), "site-packages")
        extension = "_zenkor_native" + suffix
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            sanitized = "ZENKOR_SANITIZE:BOOL=ON" in f.read()
        native = not sanitized and os.path.isfile(
            os.path.join(build, "clients", "python", extension))
        # With PYTHONUSERBASE at the prefix, the user site lies under it: python3 finds the
        # client there by itself. A prefix python3 does not search needs PYTHONPATH.
        for case, user_base in (("user site", True), ("other prefix", False)):
            with self.subTest(case):
                prefix = tempfile.mkdtemp(prefix="zenkor-install-")
                self.addCleanup(shutil.rmtree, prefix)
                env = {k: v for k, v in os.environ.items()
                       if k not in ("PYTHONPATH", "PYTHONUSERBASE", "ZENKOR", "DESTDIR",
                                    "ZENKOR_NATIVE_DIR")}
                if user_base:
                    env["PYTHONUSERBASE"] = prefix
                install = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                                         capture_output=True, text=True, env=env)
                self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
                folder = os.path.join(prefix, site)
                self.assertTrue(os.path.isfile(os.path.join(folder, "zenkor.py")), install.stdout)
                self.assertTrue(os.path.isfile(os.path.join(folder, "zenkor_draw.py")))
                if not user_base:
                    env["PYTHONPATH"] = folder
                # Away from the source tree, the installed client runs the installed program,
                # and the installed module loads its installed extension.
                script = ("import zenkor, zenkor_draw\n"
                          "print(zenkor.__file__, zenkor_draw.__file__, zenkor.find_program())\n"
                          "with zenkor.Solver() as z:\n"
                          "    z.add('1 a.v 1 b.v = 30')\n"
                          "    z.new('b.v')\n"
                          "    print(z.val(10))\n")
                expected = [f"{folder}/zenkor.py {folder}/zenkor_draw.py {prefix}/bin/zenkor",
                            "{'a.v': 20, 'b.v': 10}"]
                if native:
                    script += ("import zenkor_native\n"
                               "print(zenkor_native.__file__, zenkor_native._native.__file__)\n"
                               "with zenkor_native.Solver() as z:\n"
                               "    z.add('1 a.v 1 b.v = 30')\n"
                               "    z.new('b.v')\n"
                               "    print(z.val(10))\n")
                    expected += [f"{folder}/zenkor_native.py {folder}/{extension}",
                                 "{'a.v': 20.0, 'b.v': 10.0}"]
                run = subprocess.run([python, "-c", script], cwd=prefix, env=env,
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(run.stderr, "")
                self.assertEqual(run.stdout.split("\n"), expected + [""])


class DemoTest(unittest.TestCase):
    """The demo script shows every line of a file beside what the solver answered to it."""

    def test_lines_beside_their_answers(self):
        folder = tempfile.mkdtemp(prefix="zenkor-demo-")
        self.addCleanup(shutil.rmtree, folder)
        model = os.path.join(folder, "model.zk")
        long_comment = "# " + "a comment longer than the left column " * 2
        with open(model, "w") as f:
            f.write(f"add 1 a.v 1 b.v = 30\n{long_comment}\nnew b.v\nval 10\n\nadd 1 # b\n")
        run = subprocess.run([sys.executable, os.path.join(HERE, "zenkor_demo.py"),
                              "--zenkor", os.environ["ZENKOR"], model],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        right = " " * 32
        self.assertEqual(run.stdout.split("\n"), [
            f"==> {os.environ['ZENKOR']} < {model}",
            "add 1 a.v 1 b.v = 30            $ 1",
            f"{long_comment}  $ 0",
            "new b.v                         end",          # the pre-solve's two blocks:
            f"{right}~a.v 30",                             # its search moves a.v, not b.v
            f"{right}end",
            f"{right}$ 0",
            "val 10                          ~a.v 20",
            f"{right}~b.v 10",
            f"{right}end",
            f"{right}$ 0",
            "                                $ 0",          # the empty line
            "add 1 # b                       $ -10",
            "(end of input)                  End Of File",
            f"{right}END",
            f"{right}End Of File",
            f"{right}END",
            "(standard error)                ZENKOR - The Solver (UNIX version) - Version  "
            "11.8.x - Mar  7 1996",
            f"{right}      ,,Der Solver hat immer Recht!''",
            "(exit status)                   0", "", ""])

    def test_make_demo_runs_the_examples(self):
        examples = sorted(os.path.join("examples", name)
                          for name in os.listdir(os.path.join(SOURCE, "examples"))
                          if name.endswith(".zk"))
        run = subprocess.run([sys.executable, os.path.join(HERE, "zenkor_demo.py"),
                              "--zenkor", os.environ["ZENKOR"], *examples], cwd=SOURCE,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        heads = [line for line in run.stdout.split("\n") if line.startswith("==> ")]
        self.assertEqual(heads, [f"==> {os.environ['ZENKOR']} < {e}" for e in examples])
        self.assertEqual(run.stdout.count("(exit status)                   0\n"), len(examples))
        with open(os.path.join(SOURCE, "Makefile"), encoding="utf-8") as f:
            makefile = f.read()
        demo = makefile[makefile.index("\ndemo:"):].split("\n\n")[0]
        self.assertIn("zenkor_demo.py", demo)
        for example in examples:
            self.assertIn(example, demo)


if __name__ == "__main__":
    zenkor.find_program()
    if [a for a in sys.argv[1:] if not a.startswith("-")] == ["InProcessClientTest"]:
        module, missing = load_native()
        if module is None:
            print(f"InProcessClientTest skipped: no in-process module: {missing}")
            sys.exit(77)
    unittest.main()
