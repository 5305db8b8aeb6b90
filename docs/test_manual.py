"""Tests of the manual page and of `make install`.

    python3 docs/test_manual.py [ManualTest | InstallTest] [--build DIR]

ManualTest renders docs/zenkor.1 with groff and checks that it renders without a warning and
documents every command, option, environment variable and exit status. InstallTest runs
`make install PREFIX=...` for the build folder DIR into a scratch prefix and checks what it
installed: a zenkor that runs, and a manual page that man finds and renders without a
warning. Without groff (Debian package groff-base) the page cannot be rendered: those checks
are skipped, with a message, and when nothing else ran the process exits with 77.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE = os.path.join(SOURCE, "docs", "zenkor.1")
BUILD = os.path.join(SOURCE, "build")
SKIP = 77

# Every command keyword, and what the other sections must name.
COMMANDS = ["add", "addn", "add|", "new", "val", "set", "weight", "del", "purge", "hide",
            "unhide", "rmode", "listvalues", "listformulas", "list", "status", "ana", "why",
            "import", "#", "exit", "quit", "help"]
SETTINGS = ["allowcycles", "trace", "verbose", "epsilon", "timeout", "printtimes",
            "showhidden", "simultaneous", "searchtime", "decimals"]
RMODE_WORDS = ["points", "radius", "wobbel"]
OPERATORS = ["=", "L=", ">=", "<=", ">", "<", "P=", "R=", "=:", "=Max", "fix:"]
OPTIONS = ["-h", "-v", "-t", "-p"]
ENVIRONMENT = ["ZENKORNICE", "ZENKORNOCONVERGENCE"]
EXIT_CODES = ["0", "1", "2"]
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "DIALECTS",
            "COMMANDS", "FORMULAS", "OUTPUT", "DIAGNOSTICS", "EXIT STATUS", "EXAMPLES"]


def render(page):
    """Plain text of a page (no bold or underline) and groff's warnings."""
    run = subprocess.run(["groff", "-ww", "-man", "-Tutf8", "-P-cbou", page],
                         capture_output=True, text=True)
    return run.stdout, run.stderr, run.returncode


def sections(text):
    """Section name -> its text, from a rendered page."""
    parts, name = {}, None
    for line in text.split("\n"):
        if line and not line[0].isspace() and line.strip().upper() == line.strip():
            name = line.strip()
            parts[name] = ""
        elif name:
            parts[name] += line + "\n"
    return parts


def tags(section):
    """The words that open the tagged paragraphs of a section (the indented tag lines)."""
    found = set()
    for line in section.split("\n"):
        m = re.match(r"^ {7}(\S+)", line)
        if m:
            found.add(m.group(1))
    return found


NO_GROFF = "groff is not installed (apt-get install groff-base): the page was not rendered"


@unittest.skipUnless(shutil.which("groff"), NO_GROFF)
class ManualTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.text, cls.warnings, cls.rc = render(PAGE)
        cls.sections = sections(cls.text)

    def test_renders_without_warnings(self):
        self.assertEqual(self.rc, 0)
        self.assertEqual(self.warnings, "")
        if shutil.which("man"):
            run = subprocess.run(["man", "--warnings", "-l", PAGE], capture_output=True,
                                 text=True, env=dict(os.environ, MANPAGER="cat", PAGER="cat"))
            self.assertEqual(run.returncode, 0)
            self.assertEqual(run.stderr, "")

    def test_has_every_section(self):
        for name in SECTIONS:
            self.assertIn(name, self.sections, name)

    def test_names_every_command(self):
        # Each command opens a paragraph of its own in COMMANDS, so that a reader finds it
        # where a reader looks; the settings and the rmode words are paragraphs below set
        # and rmode.
        commands = tags(self.sections["COMMANDS"])
        for word in COMMANDS:
            self.assertIn(word, commands, f"COMMANDS has no paragraph for {word!r}")
        body = self.sections["COMMANDS"]
        for word in SETTINGS + RMODE_WORDS:
            self.assertTrue(re.search(rf"(?m)^ {{14}}{re.escape(word)}\b", body),
                            f"COMMANDS has no paragraph for {word!r}")
        self.assertIn("Replies", body)

    def test_names_options_environment_exit_codes_and_operators(self):
        self.assertTrue(set(OPTIONS) <= tags(self.sections["OPTIONS"]))
        self.assertTrue(set(ENVIRONMENT) <= tags(self.sections["ENVIRONMENT"]))
        self.assertTrue(set(EXIT_CODES) <= tags(self.sections["EXIT STATUS"]))
        formulas = self.sections["FORMULAS"]
        for op in OPERATORS:
            self.assertRegex(formulas, rf"(?<!\S){re.escape(op)}(?!\S)", op)
        for code in ["-1", "-2", "-10"]:
            self.assertIn(code, self.sections["DIALECTS"])
        self.assertIn("~name value", self.sections["OUTPUT"])


class InstallTest(unittest.TestCase):
    def test_make_install(self):
        prefix = tempfile.mkdtemp(prefix="zenkor-install-")
        self.addCleanup(shutil.rmtree, prefix)
        # The suite may itself run under make: its jobserver is not this make's.
        env = {k: v for k, v in os.environ.items()
               if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        run = subprocess.run(["make", "-C", SOURCE, "install", f"PREFIX={prefix}",
                              f"BUILD={BUILD}"], capture_output=True, text=True, env=env)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

        program = os.path.join(prefix, "bin", "zenkor")
        self.assertTrue(os.access(program, os.X_OK), program)
        solve = subprocess.run([program], input="add 1 a.v 1 b.v = 30\nnew b.v\nval 10\n",
                               capture_output=True, text=True)
        self.assertEqual(solve.returncode, 0)
        self.assertIn("$ 1\n", solve.stdout)
        self.assertIn("~a.v 20\n~b.v 10\nend\n$ 0\n", solve.stdout)

        page = os.path.join(prefix, "share", "man", "man1", "zenkor.1")
        with open(page) as installed, open(PAGE) as source:
            self.assertEqual(installed.read(), source.read())

        if not shutil.which("groff"):
            self.skipTest(NO_GROFF)
        if not shutil.which("man"):
            self.skipTest("man is not installed (apt-get install man-db): "
                          "the installed page was not rendered through man")
        env = dict(os.environ, MANPATH=os.path.join(prefix, "share", "man"),
                   MANPAGER="cat", PAGER="cat", MANWIDTH="80")
        where = subprocess.run(["man", "-w", "zenkor"], capture_output=True, text=True, env=env)
        self.assertEqual(where.stdout.strip(), page)
        shown = subprocess.run(["man", "--warnings", "zenkor"], capture_output=True, text=True,
                               env=env)
        self.assertEqual(shown.returncode, 0)
        self.assertEqual(shown.stderr, "")
        self.assertIn("COMMANDS", shown.stdout)


if __name__ == "__main__":
    if "--build" in sys.argv:
        i = sys.argv.index("--build")
        BUILD = sys.argv[i + 1]
        del sys.argv[i:i + 2]
    result = unittest.main(exit=False, verbosity=2).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun == len(result.skipped):
        print("SKIPPED:", "; ".join(sorted({reason for _, reason in result.skipped})))
        sys.exit(SKIP)
