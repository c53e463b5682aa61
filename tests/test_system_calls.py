"""How many system calls a small run makes, counted by strace: a run of a
five-line list with its settings in place, into an empty output
directory and into one whose two screens it replaces. What the run
learns of its directories (who may write them, where they are, their
lock) it keeps, and what a poll or a stat would only repeat it does not
ask again, so the count stays small without a check left out."""

import os
import re
import shutil
import subprocess
import unittest

from harness import SANITIZED, Scratch, program, quotes_bytes, settings_bytes

FIVE_LINES = quotes_bytes([b"one", b"two", b"three", b"four", b"five"])

# The bound is the goal set for a small run (issue 30: fewer than 200
# system calls), a count and not a timing. The run makes 182 into an
# empty output directory and 191 replacing both screens, 58 of them the
# signal set-up's rt_sigaction.
MOST_CALLS = 199
WAYS = ("into an empty output directory", "replacing both screens")


def counted_calls(summary):
    """The calls of each kind in strace -c's summary."""
    calls = {}
    for line in summary.splitlines():
        fields = line.split()
        if len(fields) >= 5 and re.fullmatch(r"\d+", fields[3]) and fields[-1] != "total":
            calls[fields[-1]] = int(fields[3])
    return calls


@unittest.skipIf(SANITIZED, "the leak checker does not work under ptrace, and a sanitized "
                            "program makes calls of its own")
@unittest.skipUnless(shutil.which("strace"), "strace is missing")
class SmallRun(unittest.TestCase):
    def count(self, s):
        log = s.join("count.txt")
        done = subprocess.run(["strace", "-f", "-c", "-o", log, program()], cwd=s.path,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        with open(log) as f:
            summary = f.read()
        os.remove(log)
        calls = counted_calls(summary)
        self.assertIn("execve", calls, summary)
        return calls, summary

    def test_a_five_line_run_makes_few_system_calls(self):
        s = Scratch(settings_bytes(), FIVE_LINES)
        self.addCleanup(s.cleanup)
        for what in WAYS:
            with self.subTest(what):
                calls, summary = self.count(s)
                self.assertLessEqual(sum(calls.values()), MOST_CALLS, summary)
                # However few the calls, each screen and then the directory
                # are still synced.
                self.assertGreaterEqual(calls.get("fsync", 0), 3, summary)


if __name__ == "__main__":
    unittest.main()
