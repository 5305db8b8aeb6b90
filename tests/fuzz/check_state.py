#!/usr/bin/env python3
"""Bad input never loses state: for every line in error of a corpus of sessions, the model
listed just before the line and just after it is the same.

Every input line L of a session is run as "list", L, "list" in the machine dialect, and the two
listings around each L that replies -10 are compared. Only lines that the command language
applies as a whole are checked: formula lines ("add", "add<weight>", "add|") and lines that
begin with no command at all. A "val" or "set" line applies its values one by one as they are
read, so the values before its faulty token stand, as the language defines it.

Usage: check_state.py path/to/zenkor corpus-file-or-folder...
"""
import os
import re
import subprocess
import sys
import tempfile

KEYWORDS = re.compile(rb"^(set|weight|del|purge|new|val|hide|unhide|list|status|ana|rmode|"
                      rb"import|exit|quit|why|#)")
FORMULA = re.compile(rb"^add")


def checked(line):
    return FORMULA.match(line) is not None or KEYWORDS.match(line) is None


def session_lines(data):
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    # A line with a line end of its own inside (CR before LF is part of the line end) stays whole.
    return [line for line in lines if not re.match(rb"^\s*(exit|quit|import)", line)]


def replies_and_listings(program, lines, workdir):
    text = b"".join(b"list\n" + line + b"\nlist\n" for line in lines)
    run = subprocess.run([program], input=text, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         cwd=workdir, timeout=120)
    # The output is a sequence of blocks, each ended by its reply line "$ n".
    blocks, current = [], []
    for out in run.stdout.split(b"\n"):
        if out.startswith(b"$ "):
            blocks.append((b"\n".join(current), int(out[2:] or b"0")))
            current = []
        else:
            current.append(out)
    return blocks


def check(program, path, workdir):
    with open(path, "rb") as f:
        lines = session_lines(f.read())
    blocks = replies_and_listings(program, lines, workdir)
    faults = []
    for i, line in enumerate(lines):
        if 3 * i + 2 >= len(blocks):
            break  # the session ended early (the end of a line in error may swallow the rest)
        before, _ = blocks[3 * i]
        _, reply = blocks[3 * i + 1]
        after, _ = blocks[3 * i + 2]
        if reply == -10 and checked(line) and before != after:
            faults.append((i + 1, line))
    return faults


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    paths = []
    for arg in sys.argv[2:]:
        if os.path.isdir(arg):
            paths += [os.path.join(arg, name) for name in sorted(os.listdir(arg))]
        else:
            paths.append(arg)
    failed = 0
    with tempfile.TemporaryDirectory() as workdir:
        for path in paths:
            for number, line in check(program, path, workdir):
                failed += 1
                print(f"{path}:{number}: the model changed across a line in error: {line!r}")
    print(f"check_state: {len(paths)} sessions, {failed} lines in error that changed the model")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
