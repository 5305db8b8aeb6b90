"""The Zenkor solver inside this Python process.

    from zenkor_native import Solver

    with Solver() as z:
        z.add("1 a.v 1 b.v = 30")            # -> 1, the formula's number
        z.new("a.v")                         # -> {'a.v': 30.0}, what the pre-solve changed
        z.val(10)                            # -> {'a.v': 10.0, 'b.v': 20.0}
        z.drag({"b.v": 12.5})                # -> {'b.v': 12.5, 'a.v': 17.5}

The interface is that of zenkor.py's pipe client: this Solver is a zenkor.Session too, so the
command language, the listings, why() and the exceptions (Refused, LineError, SolverEnded,
all ZenkorError, with the reply code, the command, the messages and the Reply) are the same
code, and so are Reply, Variable and Formula. Only the way a line runs differs: the solver is
the library, called through its C API by the extension module _zenkor_native, without a child
process or pipes. Each Solver is a solver of its own; solvers may be used from different
threads at once (a solve runs without the GIL), one Solver from one thread at a time (another
thread's call meanwhile raises RuntimeError).

Values are floats, and exact: new, val and drag take the typed path (zenkor_announce,
zenkor_drag, zenkor_changes), and values() and variables() read the value and bounds of every
listed variable as doubles, so none of them is rounded as the solver's text is (bounds at
infinity are math.inf). `decimals` changes only that text: the listings, and the lines and the
solution blocks of a Reply from command(), whose values are floats of the written precision.
A typed call's Reply (z.last) holds the line it stands for ("new a.v", "val 10"), its changes
as one solution block, and its messages.

"quit", "exit", a fatal line or memory running out end the Solver as they would end the
process: the call raises SolverEnded, and so does every later call. close() (or the end of a
`with` block) closes the solver; it returns None, there being no exit code.

The extension is taken from the folder $ZENKOR_NATIVE_DIR when that is set; else from
build/clients/python below the working directory or below the project folder this file lives
in, else from where Python finds modules (make install puts it next to this file), as
zenkor.find_program() finds the program.
"""

import importlib
import os
import sys
import sysconfig

import zenkor
from zenkor import (Formula, LineError, Refused, Reply, SolverEnded, Variable,  # noqa: F401
                    ZenkorError, parse_listing, presolve_refused, raise_for)

__all__ = ["Solver", "Reply", "Variable", "Formula", "ZenkorError", "Refused", "LineError",
           "SolverEnded", "load_extension"]

EXTENSION = "_zenkor_native"


def load_extension():
    """The extension module: from $ZENKOR_NATIVE_DIR alone when that is set, else from a build
    folder or where Python finds modules (see the module's text). Raises ImportError, naming
    where it looked."""
    if EXTENSION in sys.modules:
        return sys.modules[EXTENSION]
    suffix = sysconfig.get_config_var("EXT_SUFFIX") or ".so"
    here = os.path.dirname(os.path.abspath(__file__))
    given = os.environ.get("ZENKOR_NATIVE_DIR")
    folders = [given] if given else [
        os.path.join("build", "clients", "python"),
        os.path.normpath(os.path.join(here, "..", "..", "build", "clients", "python"))]
    for folder in folders:
        path = os.path.join(folder, EXTENSION + suffix)
        if os.path.isfile(path):
            # The folder goes first on the module path for this one import, so that its file
            # wins over an installed module of the same name.
            sys.path.insert(0, folder)
            try:
                importlib.invalidate_caches()
                return importlib.import_module(EXTENSION)
            finally:
                sys.path.remove(folder)
    where = f"{EXTENSION}{suffix} for this Python ({sys.executable}) in {', '.join(folders)}"
    if given:
        raise ImportError(f"no {where} ($ZENKOR_NATIVE_DIR)", name=EXTENSION)
    try:
        return importlib.import_module(EXTENSION)
    except ImportError as error:
        raise ImportError(f"no {where} nor on the module path: build it with make (it needs "
                          f"pybind11, Debian pybind11-dev) or set ZENKOR_NATIVE_DIR ({error})",
                          name=EXTENSION) from error


_native = load_extension()
_ENDING = (_native.ERROR_ENDED, _native.ERROR_FATAL, _native.ERROR_MEMORY)
_OPTIONS = {"-v": "trace", "-t": "times", "-p": "persistent"}


class Solver(zenkor.Session):
    """One solver in this process.

    args      command-line options of the program that apply to a solver: "-p" (keep
              variables no formula uses), "-v" (trace), "-t" (solve times)
    decimals  the decimals of the solver's text, 0 to 9 ("set decimals N" is sent first);
              values are exact floats whatever it is
    """

    program = "the in-process solver"

    def __init__(self, args=(), decimals=0):
        zenkor._check_decimals(decimals)
        options = {}
        for arg in args:
            if arg not in _OPTIONS:
                raise ValueError(f"not an option of a solver: {arg!r} (take -p, -v, -t)")
            options[_OPTIONS[arg]] = True
        self.last = None
        self.decimals = 0
        self._handle = _native.Handle(**options)
        self._open_with_decimals(decimals)

    @property
    def closed(self):
        """True once the solver is closed, by close() or by a line that ended it."""
        return self._handle.closed

    def close(self):
        """Close the solver and give back its memory; later calls raise SolverEnded."""
        self._handle.close()

    def _failed(self, status, line, messages, error):
        """Raise for a call that failed with a negative status."""
        if status in _ENDING:
            self._handle.close()
            raise SolverEnded(f"the solver has ended ({_native.status_name(status)}: {error}) "
                              f"at {line!r}", None, line, messages)
        raise ZenkorError(f"{line!r} failed: {_native.status_name(status)}: {error}", None,
                          line, messages)

    # --- the line path ------------------------------------------------------------------

    def _exchange(self, line):
        status, code, output, messages, error = self._handle.command(line)
        if status:
            self._failed(status, line, messages, error)
        lines = output.split("\n")
        if lines[-1] == "":
            lines.pop()
        return code, lines, messages

    @staticmethod
    def _value(text):
        return float(text)

    # --- the typed path ------------------------------------------------------------------
    # A typed call's Reply stands for the line it does ("new a.v", "val 10"); one that went
    # well is only noted, and made when z.last is read, since a drag would spend longer
    # writing its line than the extension spends on a small model.

    @property
    def last(self):
        """The Reply of the last line or typed call."""
        pending = self._pending
        if pending is not None:
            self._pending = None
            self._last = self._reply(*pending)
        return self._last

    @last.setter
    def last(self, reply):
        self._pending = None
        self._last = reply

    @staticmethod
    def _reply(keyword, words, code, changed, messages):
        if keyword == "new":
            line = " ".join(("new", *words))
        else:
            line = " ".join(("val", *(zenkor.number(v) for v in words)))
        return Reply(line, code, [changed] if changed else [], [], messages)

    def _check(self, keyword, words, status, code, changed, messages, error):
        """Note a typed call that went well; raise for one that did not."""
        if status == 0 and code == 0:
            self._pending = (keyword, words, code, changed, messages)
            return
        self.last = reply = self._reply(keyword, words, code, changed, messages)
        if status:
            self._failed(status, reply.command, messages, error)
        if keyword == "new":
            raise presolve_refused(reply)
        raise_for(reply)

    def new(self, *names):
        """Announce the variables that `val` will set; after changed formulas this runs the
        pre-solve and returns what it changed (else an empty dict). A pre-solve that fails
        raises Refused: then why() names the formulas behind it."""
        status, code, changed, messages, error = self._handle.announce(names)
        self._check("new", names, status, code, changed, messages, error)
        return changed

    def val(self, *values):
        """Give the announced variables their values and solve; returns the variables that
        changed and the ones just given, name -> value."""
        status, code, changed, messages, error = self._handle.give_values(values)
        self._check("val", values, status, code, changed, messages, error)
        return changed

    def drag(self, values):
        """`new` and `val` in one: values is a dict name -> value. Returns every change, the
        pre-solve's (if it ran) and then the solve's. Its Reply is that of the "val" line, as
        after the pipe client's drag, unless the announce failed."""
        status, announced, dragged, changed, messages, error = self._handle.drag(values)
        if dragged is None:                   # the announce failed: no drag ran
            self._check("new", tuple(values), status, announced or -1, changed, messages,
                        error)
        self._check("val", tuple(values.values()), status, dragged, changed, messages, error)
        return changed

    # --- listings ------------------------------------------------------------------------

    def variables(self):
        """The value listing: name -> Variable(value, low, high), hidden variables left out
        unless shown; the names come from the listing, the values and bounds as exact floats
        from the solver."""
        listed = parse_listing(self.command("listvalues").lines)
        exact = self._handle.read([var for var, _, _, _ in listed])
        return {var: Variable(*(found or (float(value), low, high)))
                for (var, value, low, high), found in zip(listed, exact)}

