#!/usr/bin/env python3
"""Keep the comments of an example true.

    check_comments.py <zenkor> <example.zk> <transcripts folder>

An example states what it prints in comment lines that begin with "#=>", right below the line
that prints it: one "#=>" line for each block of solution lines (the "~name value" lines up to
"end"), written as "name value, name value, ..." in the order the solver prints them, or
"nothing" for a block without values. The check runs the example through the solver in the
machine dialect and fails when
  - a line prints blocks that its "#=>" lines do not state exactly, or "#=>" lines state
    blocks that the line above them does not print,
  - a line replies a negative code (a rejected or redundant formula, a failed solve, a line in
    error: an example should work as written), or the solver does not end with 0,
  - the example's transcript case (<transcripts folder>/*/<name>.in) is missing or is no
    longer a copy of the example.
"""
import glob
import os
import re
import subprocess
import sys

REPLY = re.compile(r"^\$ (-?\d+)$")
MARK = "#=>"


def stated_block(text):
    """The block a "#=>" line states, as a list of (name, value) pairs."""
    text = text.strip()
    if text == "nothing":
        return []
    pairs = []
    for item in text.split(","):
        words = item.split()
        if len(words) != 2 or not re.fullmatch(r"-?\d+", words[1]):
            raise ValueError(f"not a 'name value' pair: {item.strip()!r}")
        pairs.append((words[0], int(words[1])))
    return pairs


def printed_blocks(chunk):
    """The solution blocks in the output of one input line."""
    blocks, current = [], None
    for line in chunk:
        if line.startswith("~"):
            name, value = line[1:].split(" ")
            current = current if current is not None else []
            current.append((name, int(value)))
        elif line == "end":
            blocks.append(current or [])
            current = None
    return blocks


def show(blocks):
    if not blocks:
        return "no solution lines"
    return " / ".join(", ".join(f"{n} {v}" for n, v in b) or "nothing" for b in blocks)


def check(zenkor, example, transcripts):
    faults = []
    with open(example, encoding="utf-8") as f:
        text = f.read()
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()

    run = subprocess.run([zenkor], input=text, capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        faults.append(f"the solver ended with {run.returncode}")
    out = run.stdout.split("\n")
    chunks, current = [], []
    for line in out:
        current.append(line)
        if REPLY.match(line):
            chunks.append(current)
            current = []
    if len(chunks) != len(lines):
        faults.append(f"{len(lines)} lines gave {len(chunks)} replies")
        return faults

    i = 0
    while i < len(lines):
        line, chunk = lines[i], chunks[i]
        code = int(REPLY.match(chunk[-1]).group(1))
        if code < 0:
            faults.append(f"line {i + 1}: {line!r} replies {code}")
        stated, j = [], i + 1
        while j < len(lines) and lines[j].startswith(MARK):
            try:
                stated.append(stated_block(lines[j][len(MARK):]))
            except ValueError as error:
                faults.append(f"line {j + 1}: {error}")
            j += 1
        printed = printed_blocks(chunk)
        if stated != printed:
            faults.append(f"line {i + 1}: {line!r} prints {show(printed)}, "
                          f"its comments say {show(stated)}")
        i = j

    name = os.path.splitext(os.path.basename(example))[0]
    cases = glob.glob(os.path.join(transcripts, "*", name + ".in"))
    if len(cases) != 1:
        faults.append(f"{len(cases)} transcript cases named {name}.in (one expected)")
    else:
        with open(cases[0], encoding="utf-8") as f:
            if f.read() != text:
                faults.append(f"{cases[0]} is not a copy of the example")
    return faults


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    zenkor, example, transcripts = sys.argv[1:]
    faults = check(zenkor, example, transcripts)
    for fault in faults:
        print(f"{example}: {fault}")
    if faults:
        sys.exit(1)
    print(f"{example}: the comments hold")


if __name__ == "__main__":
    main()
