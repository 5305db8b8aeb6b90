#!/usr/bin/env python3
"""Run command files through the solver and show every input line beside what it answered.

    zenkor_demo.py [--zenkor PROGRAM] MODEL.zk...

Each file goes to the solver's standard input whole, as in "zenkor < MODEL.zk", so the solver
speaks its machine dialect: exactly one reply "$ n" for every input line, the line's results
(solution lines, listings) before it. The output is cut after each reply and printed beside
the line it answers: the input on the left, the output from the same row on in a column on
the right (a line wider than its column has it two blanks after it). What comes after the
last reply is what the solver writes at the end of its input; then come what it wrote to
standard error (the banner, warnings) and its exit status.

Exits with 1 when a solver exits with another status than 0, or answers a file with another
number of replies than it has lines (an "import" line replies once for every line of its file,
"exit" and "quit" end the input unanswered: such files are shown, but not matched up).
Standard library only.
"""

import argparse
import os
import re
import subprocess
import sys

COLUMN = 32             # where the solver's side begins
REPLY = re.compile(r"^\$ -?\d+$")


def answers(stdout):
    """The output cut after every reply line: the list of answers (each a list of lines,
    the reply last) and the lines after the last reply."""
    chunks, chunk = [], []
    for line in stdout.splitlines():
        chunk.append(line)
        if REPLY.match(line):
            chunks.append(chunk)
            chunk = []
    return chunks, chunk


def beside(left, right):
    """Rows with `left` in the first column and the lines of `right` in the second, from the
    same row on; a left side wider than its column has the first line two blanks after it."""
    if not right:
        return [left]
    width = max(COLUMN - 1, len(left) + 1)
    rows = [f"{left:<{width}} {right[0]}".rstrip()]
    rows += [f"{'':<{COLUMN - 1}} {line}".rstrip() for line in right[1:]]
    return rows


def show(program, path, out=sys.stdout):
    """Run one file and print it beside the solver's answers; returns True when the solver
    exited with 0 and answered every line once."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    with open(path, "rb") as f:
        run = subprocess.run([program], stdin=f, capture_output=True)
    stdout = run.stdout.decode("utf-8", "replace")
    stderr = run.stderr.decode("utf-8", "replace")
    chunks, tail = answers(stdout)
    rows = [f"==> {program} < {path}"]
    matched = len(chunks) == len(lines)
    if matched:
        for line, chunk in zip(lines, chunks):
            rows += beside(line, chunk)
    else:
        rows += lines + [""] + [line for chunk in chunks for line in chunk]
    rows += beside("(end of input)", tail)
    rows += beside("(standard error)", stderr.splitlines())
    rows += beside("(exit status)", [str(run.returncode)])
    print("\n".join(rows) + "\n", file=out)
    if not matched:
        print(f"{path}: {len(lines)} lines, {len(chunks)} replies", file=sys.stderr)
    return matched and run.returncode == 0


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Show every line of Zenkor command files beside the solver's answer.")
    parser.add_argument("models", nargs="+", metavar="MODEL", help="command files")
    parser.add_argument("--zenkor", metavar="PROGRAM", help="the solver (default: $ZENKOR, "
                        "build/zenkor, zenkor on the PATH)")
    args = parser.parse_args(argv)
    program = args.zenkor
    if program is None:
        sys.dont_write_bytecode = True
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import zenkor
        program = zenkor.find_program()
    ok = True
    for path in args.models:
        ok = show(program, path) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
