"""Drive the Zenkor solver from a Python program.

    from zenkor import Solver

    with Solver() as z:                      # runs $ZENKOR, else build/zenkor, else zenkor
        z.add("1 a.v 1 b.v = 30")            # -> 1, the formula's number
        z.new("a.v")                         # -> {'a.v': 30}, what the pre-solve changed
        z.val(10)                            # -> {'a.v': 10, 'b.v': 20}
        z.add("1 b.v >= 25")                 # -> 2
        z.add("1 a.v >= 10")                 # -> 3
        z.new("a.v")                         # raises Refused: the formulas contradict
        z.why()                              # -> [Formula(number=1, text='add0 1 a.v 1 b.v
                                             #     = 30'), Formula(2, ...), Formula(3, ...)]

The solver runs as a child process with its standard input and output on pipes, so it speaks
its machine dialect: one command per line, and for every line exactly one reply line "$ n",
with the line's results (solution lines, listings) before it. A `Solver` writes one line at a
time and reads up to that line's reply, so the two sides never drift apart. What the solver
writes to standard error while a line runs (warnings, the reasons for a rejected formula) is
read at the same time and comes with the reply.

Replies: a formula's number, 0 done, -2 a redundant formula (dropped), -1 refused, -10 a line
in error. The last two raise `Refused` and `LineError`, which carry the reply code, the
command, the text from standard error and the whole `Reply`.

Values: the solver writes its results in whole units, and then they come as ints; with
`Solver(decimals=N)` (N from 1 to 9) it writes N decimals, and every value comes as a float.
A fraction that the solver did not compute (a value given by `set` or `val`, a bound a value
was put on) stays in the value listing, and `values()` returns such a value as a float.
Bounds are floats, math.inf where a side is open.

The command language itself (add, new, val, the listings, why, the replies and what they
raise) is in `Session`, which runs one line through `_exchange`: `Solver` does that over the
pipes, and zenkor_native's `Solver` (the solver in this process, through the C API) through
zenkor_command, so both speak alike and parse alike.

Only the standard library is used; the solver needs a Unix system, and so does this module.
"""

import math
import os
import re
import selectors
import shutil
import subprocess
from collections import namedtuple

__all__ = ["Solver", "Session", "Reply", "Variable", "Formula", "ZenkorError", "Refused",
           "LineError", "SolverEnded", "find_program"]

REFUSED = -1
REDUNDANT = -2
LINE_ERROR = -10

_REPLY = re.compile(r"^\$ (-?\d+)$")
_NAME = re.compile(r"[A-Za-z0-9_.]+")
_NUMBER = re.compile(r"[0-9.]+")
_INTEGER = re.compile(r"-?\d+")
_NAMED = re.compile(r"(\d+) (.+)")
MAX_DECIMALS = 9


class Reply:
    """What one command line gave back.

    code       the reply code
    solutions  the blocks of solution lines, each a dict name -> value in the solver's order
    lines      every other line of standard output (listings, progress and time lines)
    stderr     what the solver wrote to standard error for this line
    """

    __slots__ = ("command", "code", "solutions", "lines", "stderr")

    def __init__(self, command, code, solutions, lines, stderr):
        self.command = command
        self.code = code
        self.solutions = solutions
        self.lines = lines
        self.stderr = stderr

    @property
    def changed(self):
        """All blocks merged: every variable that changed, with its last value."""
        merged = {}
        for block in self.solutions:
            merged.update(block)
        return merged

    def __repr__(self):
        return (f"Reply({self.command!r}, code={self.code}, solutions={self.solutions}, "
                f"lines={self.lines}, stderr={self.stderr!r})")


class ZenkorError(Exception):
    """A command the solver did not carry out.

    code     the reply code (None when the solver gave no reply)
    command  the command line
    stderr   what the solver wrote to standard error for it
    reply    the whole Reply (None when there was none)
    """

    def __init__(self, message, code=None, command=None, stderr="", reply=None):
        if stderr.strip():
            message = f"{message}\n{stderr.rstrip()}"
        super().__init__(message)
        self.code = code
        self.command = command
        self.stderr = stderr
        self.reply = reply


class Refused(ZenkorError):
    """Reply -1: a rejected formula, contradicting formulas, no solution, a failed deletion."""


class LineError(ZenkorError):
    """Reply -10: the line is not in the command language; the rest of it was skipped."""


class SolverEnded(ZenkorError):
    """The solver process ended before it replied (after "exit" or "quit", or a crash)."""


# A variable of the value listing: its value and bounds (math.inf where a side is open).
Variable = namedtuple("Variable", "value low high")

# A formula that "why" names: its number and its line as the formula listing writes it.
Formula = namedtuple("Formula", "number text")


def find_program():
    """The solver to run: $ZENKOR if set, else build/zenkor below the working directory or
    below the project folder this module lives in, else PREFIX/bin/zenkor when this module
    was installed under PREFIX (in PREFIX/lib/python.../site-packages or dist-packages), else
    zenkor on the PATH."""
    program = os.environ.get("ZENKOR")
    if program:
        return program
    here = os.path.dirname(os.path.abspath(__file__))
    candidates = [os.path.join("build", "zenkor"),
                  os.path.join(here, "..", "..", "build", "zenkor")]
    parts = here.split(os.sep)[-3:]
    if len(parts) == 3 and parts[0] == "lib" and parts[1].startswith("python") \
            and parts[2] in ("site-packages", "dist-packages"):
        candidates.append(os.path.join(here, "..", "..", "..", "bin", "zenkor"))
    for candidate in candidates:
        if os.access(candidate, os.X_OK):
            return os.path.normpath(candidate)
    found = shutil.which("zenkor")
    if found:
        return found
    raise FileNotFoundError("no zenkor program: set ZENKOR or build it with make")


def number(value):
    """A value as the command language writes it: decimal digits, no exponent."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"not a number: {value!r}")
    if isinstance(value, float):
        if not math.isfinite(value):
            raise ValueError(f"not a finite number: {value!r}")
        text = f"{value:.9f}".rstrip("0").rstrip(".")
    else:
        text = str(value)
    return "0" if text in ("-0", "") else text


def name(text):
    """A variable or point name, checked: letters, digits, '_' and '.', not a number."""
    if not isinstance(text, str) or not _NAME.fullmatch(text) or _NUMBER.fullmatch(text):
        raise ValueError(f"not a variable name: {text!r}")
    return text


def _check_decimals(decimals):
    if isinstance(decimals, bool) or not isinstance(decimals, int) \
            or not 0 <= decimals <= MAX_DECIMALS:
        raise ValueError(f"decimals must be an int from 0 to {MAX_DECIMALS}: {decimals!r}")


def _bound(text):
    if text == "-oo":
        return -math.inf
    if text == "+oo":
        return math.inf
    return float(text)


def check_line(line):
    """Refuse a line that would put the replies out of step with the lines."""
    if "\n" in line:
        raise ValueError("one command line at a time")
    if line.lstrip(" \t").startswith("import"):
        # The file's lines would reply first, and every later reply would be taken for
        # the wrong line.
        raise ValueError("import replies once per line of its file: use load(path)")


def parse_reply(line, code, lines, stderr, value):
    """The Reply of a line from its reply code, the lines it wrote before the reply line and
    its messages; `value` turns a value as written into a Python number."""
    solutions, others, block = [], [], None
    for text in lines:
        if text.startswith("~") and " " in text:
            var, written = text[1:].rsplit(" ", 1)
            block = {} if block is None else block
            block[var] = value(written)
        elif text == "end":
            solutions.append(block or {})
            block = None
        else:
            others.append(text)
    return Reply(line, code, solutions, others, stderr)


def raise_for(reply):
    """Raise Refused for a reply of -1 and LineError for -10."""
    if reply.code == REFUSED:
        raise Refused(f"refused: {reply.command}", reply.code, reply.command, reply.stderr, reply)
    if reply.code == LINE_ERROR:
        raise LineError(f"line in error: {reply.command}", reply.code, reply.command,
                        reply.stderr, reply)


def presolve_refused(reply):
    """The Refused of a "new" whose pre-solve failed."""
    return Refused(f"refused: {reply.command}: the pre-solve found the formulas contradictory or "
                   f"without a solution; why() names the formulas that contradict each "
                   f"other", reply.code, reply.command, reply.stderr, reply)


def parse_listing(lines):
    """The value listing's lines as (name, value as written, low, high)."""
    result = []
    for line in lines:
        var, _, text = line.partition(" ")
        if text.startswith("["):          # a fixed variable: "[3]"
            value = text[1:-1]
            low = high = float(value)
        else:                             # "2.5[0|+oo]"
            value, _, bounds = text.partition("[")
            low, _, high = bounds[:-1].partition("|")
            low, high = _bound(low), _bound(high)
        result.append((var, value, low, high))
    return result


class Session:
    """The command language over one solver, whatever runs it. A subclass gives
    `_exchange(line)`, which runs one line and returns its reply code, the lines it wrote before
    the reply line and its messages (or raises SolverEnded), and `_value(text)`, a value as
    the solver wrote it as a Python number.

    decimals  the decimals the solver writes ("set decimals N")
    last      the Reply of the last line
    """

    decimals = 0
    last = None

    def _open_with_decimals(self, decimals):
        # The decimals of a solver just started; a solver that cannot give them is closed.
        if not decimals:
            return
        try:
            self._start_decimals(decimals)
        except BaseException:
            self.close()
            raise

    def _start_decimals(self, decimals):
        # A solver without the setting replies -10, or takes "decimals" for the name of a
        # variable and sets that: the model is still empty, so a listed "decimals" is it.
        line = f"set decimals {decimals}"
        reply = self.command(line, check=False)
        if reply.code == 0 and "decimals" not in self.variables():
            self.decimals = decimals
            return
        raise ZenkorError(f"{self.program} has no setting decimals: it replied {reply.code} "
                          f"to {line!r} and does not write decimals", reply.code, line,
                          reply.stderr, reply)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # --- one line ----------------------------------------------------------------------

    def command(self, line, check=True):
        """Send one command line and return its Reply. With `check`, a reply of -1 raises
        Refused and a reply of -10 raises LineError."""
        check_line(line)
        code, lines, stderr = self._exchange(line)
        reply = parse_reply(line, code, lines, stderr, self._value)
        self.last = reply
        if check:
            raise_for(reply)
        return reply

    def load(self, path, check=True):
        """Send the lines of a command file one by one; returns their replies."""
        with open(path, encoding="utf-8") as f:
            return [self.command(line.rstrip("\n"), check) for line in f]

    # --- formulas ----------------------------------------------------------------------

    def add(self, formula, weight=None):
        """Add a formula ("1 a.v 2 b.v = 10", "b R= 20 a", ...) with weight 0 or `weight`.
        Returns its number, or None when the solver dropped it as redundant."""
        keyword = "add" if weight is None else f"add{int(weight)}"
        code = self.command(f"{keyword} {formula}").code
        return None if code == REDUNDANT else code

    def add_or(self, formula):
        """Add an alternative to the formula added last (an OR formula)."""
        code = self.command(f"add| {formula}").code
        return None if code == REDUNDANT else code

    def rmode(self, *ways):
        """The ways the next circle formula may use: "points", "radius", "wobbel"."""
        self.command("rmode " + " ".join(ways))

    def delete(self, *items):
        """Delete formulas (by number) and unused variables (by name)."""
        words = [number(i) if isinstance(i, int) else name(i) for i in items]
        self.command("del " + " ".join(words))

    def purge(self):
        """Delete every variable that no formula uses."""
        self.command("purge")

    # --- values ------------------------------------------------------------------------

    def set(self, var, value):
        """Set a variable, or a setting (epsilon, timeout, trace, decimals, ...), to a value.
        "decimals" takes an int from 0 to 9, and the values read afterwards follow it."""
        if var == "decimals":
            _check_decimals(value)
        self.command(f"set {name(var)} {number(value)}")
        if var == "decimals":
            self.decimals = value

    def new(self, *names):
        """Announce the variables that `val` will set. After changed formulas this runs the
        pre-solve; returns what it changed (an empty dict when it did not run). A pre-solve
        that fails raises Refused: then why() names the formulas behind it."""
        line = "new " + " ".join(name(n) for n in names)
        reply = self.command(line, check=False)
        if reply.code == REFUSED:
            raise presolve_refused(reply)
        return reply.changed

    def val(self, *values):
        """Give the announced variables their values and solve; returns the variables that
        changed and the ones just given, name -> value."""
        return self.command("val " + " ".join(number(v) for v in values)).changed

    def drag(self, values):
        """`new` and `val` in one: values is a dict name -> value. Returns every change,
        the pre-solve's (if it ran) and then the solve's."""
        changed = self.new(*values)
        changed.update(self.val(*values.values()))
        return changed

    def hide(self, *names):
        self.command("hide " + " ".join(name(n) for n in names))

    def unhide(self, *names):
        self.command("unhide " + " ".join(name(n) for n in names))

    # --- listings ----------------------------------------------------------------------

    def variables(self):
        """The value listing: name -> Variable(value, low, high), hidden variables left out
        unless shown. Values are typed as in the solution lines (see the module's text);
        the listing writes them, and the bounds, with two decimals at most, or with the
        decimals asked for."""
        return {var: Variable(self._value(value), low, high)
                for var, value, low, high in parse_listing(self.command("listvalues").lines)}

    def values(self):
        """The value listing as name -> value."""
        return {var: v.value for var, v in self.variables().items()}

    def formulas(self):
        """The formula listing, as lines of the command language."""
        return self.command("listformulas").lines

    def why(self):
        """The formulas behind the failure of the last pre-solve, each one needed: a list of
        Formula(number, text), the text as formulas() writes it; empty when the formulas do
        not contradict each other. Raises Refused when the pre-solve ran out of time, with
        the solver's words for it. Changes nothing."""
        reply = self.command("why", check=False)
        if reply.code == REFUSED:
            said = " ".join(reply.lines)
            raise Refused(f"refused: why: {said}" if said else "refused: why", reply.code,
                          "why", reply.stderr, reply)
        if reply.code == LINE_ERROR:
            raise LineError("line in error: why", reply.code, "why", reply.stderr, reply)
        named = [_NAMED.fullmatch(line) for line in reply.lines]
        if None in named or len(named) != reply.code:
            raise ZenkorError(f"why replied {reply.code} after {len(named)} lines that are "
                              f"not all formulas: {reply.lines}", reply.code, "why",
                              reply.stderr, reply)
        return [Formula(int(m.group(1)), m.group(2)) for m in named]

    def status(self):
        """The status report as a dict: 'max weight', 'allow cycles', 'show hidden',
        'epsilon', 'timeout', 'bytes allocated' (text), '# formulas'."""
        report = {}
        for line in self.command("status").lines:
            key, sep, value = line.strip().partition(":")
            if not sep or not value:
                continue
            value = value.strip()
            for kind in (int, float):
                try:
                    value = kind(value)
                    break
                except ValueError:
                    pass
            report[key] = value
        return report


class Solver(Session):
    """One solver process.

    program   the solver to run (default: find_program())
    args      command-line options, such as ["-p"]
    timeout   seconds to wait for a reply (None: wait as long as it takes); after a timeout
              the solver is ended, since its replies would no longer match the commands
    env, cwd  for the process; "import" reads its files relative to cwd
    decimals  the decimals of the solver's results, 0 to 9 (0, the solver's default: whole
              units, and values come as ints; more: "set decimals N" is sent first, and values
              come as floats). A solver without that setting raises ZenkorError.
    """

    def __init__(self, program=None, args=(), timeout=None, env=None, cwd=None, decimals=0):
        _check_decimals(decimals)
        self.program = program or find_program()
        self.timeout = timeout
        self.banner = None
        self.last = None
        self.decimals = 0
        self._process = subprocess.Popen(
            [self.program, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=env, cwd=cwd)
        self._out = b""
        self._err = b""
        self._selector = selectors.DefaultSelector()
        self._selector.register(self._process.stdout, selectors.EVENT_READ)
        self._selector.register(self._process.stderr, selectors.EVENT_READ)
        self._open_with_decimals(decimals)

    # --- the process -------------------------------------------------------------------

    @property
    def returncode(self):
        """The solver's exit code, None while it runs."""
        return self._process.poll()

    def close(self, timeout=10):
        """End the solver: close its standard input, so that it writes its end lines and
        exits, and wait for it; a solver still busy after `timeout` seconds is killed.
        Returns the exit code."""
        process = self._process
        if not process.stdin.closed:
            try:
                process.stdin.close()
            except BrokenPipeError:
                pass
        while self._selector.get_map():
            events = self._selector.select(timeout)
            if not events:
                process.kill()
                break
            for key, _ in events:
                if not self._read(key.fileobj):
                    self._selector.unregister(key.fileobj)
        process.wait()
        for key in list(self._selector.get_map().values()):
            self._selector.unregister(key.fileobj)
        process.stdout.close()
        process.stderr.close()
        return process.returncode

    def _read(self, pipe):
        """Read what one pipe holds; returns False at its end."""
        data = os.read(pipe.fileno(), 65536)
        if pipe is self._process.stdout:
            self._out += data
        else:
            self._err += data
        return bool(data)

    def _take_stderr(self):
        """Everything standard error holds now (the solver writes it before the reply)."""
        while True:
            ready = [key.fileobj for key, _ in self._selector.select(0)
                     if key.fileobj is self._process.stderr]
            if not ready:
                break
            if not self._read(ready[0]):
                self._selector.unregister(ready[0])
                break
        text = self._err.decode("utf-8", "replace")
        self._err = b""
        if self.banner is None:
            # The banner and the motto are the first two lines the solver writes.
            head = text.split("\n", 2)
            if len(head) == 3:
                self.banner = head[0] + "\n" + head[1] + "\n"
                text = head[2]
        return text

    def _reply_lines(self, command):
        """The lines of standard output up to and including the next reply line."""
        lines = []
        while True:
            while b"\n" in self._out:
                raw, self._out = self._out.split(b"\n", 1)
                line = raw.decode("utf-8", "replace")
                lines.append(line)
                if _REPLY.match(line):
                    return lines
            if not self._selector.get_map():
                self._process.wait()
                raise SolverEnded(
                    f"the solver ended (exit code {self._process.returncode}) "
                    f"before it replied to {command!r}", None, command, self._take_stderr())
            events = self._selector.select(self.timeout)
            if not events:
                self._process.kill()
                raise TimeoutError(f"no reply to {command!r} within {self.timeout} s")
            for key, _ in events:
                if not self._read(key.fileobj):
                    self._selector.unregister(key.fileobj)

    # --- one line ----------------------------------------------------------------------

    def _exchange(self, line):
        """Write one line and read up to its reply: the reply code, the lines before the reply
        line, and what standard error held by then."""
        if self._process.poll() is not None:
            raise SolverEnded(f"the solver has ended (exit code {self._process.returncode})",
                              None, line)
        try:
            self._process.stdin.write(line.encode() + b"\n")
            self._process.stdin.flush()
        except BrokenPipeError:
            pass  # the reader below reports the end of the process
        lines = self._reply_lines(line)
        code = int(_REPLY.match(lines.pop()).group(1))
        return code, lines, self._take_stderr()

    def _value(self, text):
        """A value as the solver wrote it: a float with decimals, else an int where it is
        whole (and a float for a fraction the solver was given)."""
        if not self.decimals and _INTEGER.fullmatch(text):
            return int(text)
        return float(text)
