"""Runs started by tests that were themselves started with signals ignored
and blocked (nohup, a script's background job, `trap '' INT`): the
program still gets the default action of each, so a signal sent to it ends
it as the tests expect."""

import os
import subprocess
import sys
import unittest

from harness import SOURCE_DIR, program

# Started through the wrapper: imports the harness as every test does,
# starts a run that waits at the first question, sends it the signal and
# prints the status the run ended with, and what this process still does
# with the signal itself.
CHILD = r"""
import signal, subprocess, sys, tempfile
sys.path.insert(0, sys.argv[1])
import harness
number = getattr(signal, sys.argv[2])
with tempfile.TemporaryDirectory() as directory:
    with open(directory + "/QUOTES.BBS", "wb") as quotes:
        quotes.write(b"A quote\r\n")
    process = subprocess.Popen([harness.program()], cwd=directory, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    shown = b""
    while harness.DIRECTORY_PROMPT not in shown:
        shown += process.stdout.read1(4096) or sys.exit("the run ended before the question")
    process.send_signal(number)
    status = process.wait(timeout=30)
    signal.raise_signal(number)  # passed over: this process goes on
    print(status)
"""


class SignalsIgnoredByTheTests(unittest.TestCase):
    def test_a_run_ends_by_the_signal_the_tests_ignore(self):
        program()  # skips without the built program
        wrapper = SOURCE_DIR / "tests" / "with_signals_ignored.py"
        for name, status in (("SIGINT", 130), ("SIGHUP", 129), ("SIGTERM", 143)):
            with self.subTest(signal=name):
                done = subprocess.run(
                    [sys.executable, str(wrapper), sys.executable, "-c", CHILD,
                     str(SOURCE_DIR / "tests"), name],
                    capture_output=True, timeout=120, env=dict(os.environ))
                self.assertEqual((done.returncode, done.stdout.strip()),
                                 (0, b"%d" % status), done.stderr)


if __name__ == "__main__":
    unittest.main()
