#!/usr/bin/env python3
"""When replies reach a driving program: one line written at a time, each reply (with the
solution before it) must arrive before the solver waits for the next line; and in a log that
merges standard output and standard error, every message stands where its line produced it.
Usage: check_flushing.py path/to/zenkor"""
import os
import select
import subprocess
import sys
import unittest

PROGRAM = None


class Flushing(unittest.TestCase):
    def test_each_reply_arrives_before_the_next_line_is_written(self):
        process = subprocess.Popen([PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        try:
            dialogue = [
                ("add 1 b.v -1 a.v = 3\n", "$ 1\n"),
                ("new a.v\n", "end\n~b.v 3\nend\n$ 0\n"),
                ("val 4\n", "~b.v 7\n~a.v 4\nend\n$ 0\n"),
                ("bogus\n", "$ -10\n"),
            ]
            for line, expected in dialogue:
                process.stdin.write(line.encode())
                process.stdin.flush()
                received = b""
                while not (received.startswith(b"$ ") or b"\n$ " in received) or \
                        not received.endswith(b"\n"):
                    ready, _, _ = select.select([process.stdout], [], [], 5)
                    self.assertTrue(ready, f"no complete reply to {line!r}: {received!r}")
                    chunk = os.read(process.stdout.fileno(), 4096)
                    self.assertTrue(chunk, f"the output ended after {received!r}")
                    received += chunk
                self.assertEqual(received.decode(), expected)
        finally:
            process.stdin.close()
            process.wait(timeout=10)

    def test_a_merged_log_keeps_the_order_of_both_streams(self):
        session = "add 1 a.v = 3\nadd 1 a.v = 1e999\nadd 1 b.v = 2\n"
        result = subprocess.run([PROGRAM], input=session.encode(), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, check=True)
        lines = result.stdout.decode().splitlines()
        body = [line for line in lines if not line.startswith(("ZENKOR", "      ,,"))]
        self.assertEqual(body[:4], ["$ 1", "Formel 2 ist nicht korrekt aufgebaut, sie wird entfernt",
                                    "$ -1", "$ 3"])


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
