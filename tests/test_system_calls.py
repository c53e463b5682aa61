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

# The goal set for a small run (issue 30: fewer than 200 calls in all) is
# a count, not a timing. The signal set-up's own calls (rt_sigaction, one
# or two for each of some sixty signals) are held by the tests of signal
# handling and left out here; the rest is held to what the run makes now
# (125 into an empty directory, 135 replacing both screens) and a little
# more, for a loader or a C library that asks a thing or two more.
BEYOND_THE_SIGNAL_SET_UP = (("into an empty output directory", 132),
                            ("replacing both screens", 142))


def counted_calls(summary):
    """The calls of each kind in strace -c's summary, and the total."""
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
        for what, most in BEYOND_THE_SIGNAL_SET_UP:
            with self.subTest(what):
                calls, summary = self.count(s)
                beyond = sum(n for name, n in calls.items() if name != "rt_sigaction")
                self.assertLessEqual(beyond, most, summary)
                # However few the calls, each screen and then the directory
                # are still synced.
                self.assertGreaterEqual(calls.get("fsync", 0), 3, summary)


if __name__ == "__main__":
    unittest.main()
